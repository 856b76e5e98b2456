/* The start-up benchmark's same-work baseline, in plain C: what the program must do
 * before its window shows the version, and nothing else. SetupAPI bound at run
 * time, one discovery, the device opened, one 10-byte write and one 8-byte read,
 * then one window with the program's ten child controls (same classes, styles and
 * fonts, the transparent picture included) and its message loop. */
#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>
#include <stdio.h>
#include <stdlib.h>

/* These types must repeat SetupAPI's signatures and WINAPI exactly, because the compiler cannot
   check a pointer that comes from GetProcAddress. */
typedef HDEVINFO(WINAPI* GetClassDevsFn)(const GUID*, PCSTR, HWND, DWORD);
typedef BOOL(WINAPI* EnumInterfacesFn)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                       PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI* GetDetailFn)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                  PSP_DEVINFO_DATA);
typedef BOOL(WINAPI* DestroyListFn)(HDEVINFO);

static const GUID AdaptorGuid = {
    0x1B65BEDD, 0x1D6A, 0x11D6, {0x80, 0x7D, 0x82, 0xB3, 0xDA, 0xB6, 0xC6, 0x25}};

#ifdef QDX_STARTUP_TRACE
/* "PHASE name counter" on standard output, as the program's traced copy prints. */
static void phase(const char* name) {
    LARGE_INTEGER now;
    char line[80];
    DWORD written = 0;
    int length;
    QueryPerformanceCounter(&now);
    /* Writes the raw counter value. The performance counter is common to all processes, so the
       benchmark can subtract the count it took before starting this one. */
    length = snprintf(line, sizeof line, "PHASE %s %lld\n", name, (long long)now.QuadPart);
    /* Goes straight to the handle, past the C library's buffer, so no mark waits for a later
       flush. */
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length, &written, NULL);
}
#else
/* Without tracing a call still needs its semicolon but costs nothing at run time. */
#define phase(name) ((void)0)
#endif

/* Loaded in WinMain before the window exists, because windowProc draws from it at every
   WM_DRAWITEM. */
static HBITMAP picture;
/* WM_SETFONT does not hand over ownership, so the fonts must live as long as the controls that use
   them. */
static HFONT formFont, labelFont, warningFont;

static FARPROC bind(HMODULE module, const char* name) {
    return GetProcAddress(module, name);
}

/* The version text, or "" when there is no adaptor. */
static void readVersion(char* text, size_t size) {
    HMODULE setupapi = LoadLibraryA("SetupApi.dll");
    GetClassDevsFn getClassDevs;
    EnumInterfacesFn enumInterfaces;
    GetDetailFn getDetail;
    DestroyListFn destroyList;
    HDEVINFO set;
    SP_DEVICE_INTERFACE_DATA data;
    SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail = NULL;
    DWORD required = 0, done = 0;
    HANDLE device = INVALID_HANDLE_VALUE;
    unsigned char packet[10] = {0x9C, 0xA5, 0, 0, 0, 0, 1, 0, 0, 0};
    unsigned char reply[8] = {0};

    /* Set first, so that every early return leaves "", which WinMain takes as no adaptor. */
    text[0] = '\0';
    if (!setupapi) {
        return;
    }
    /* The step through a plain function pointer type avoids compiler warnings about casting
       between unlike function types. */
    getClassDevs = (GetClassDevsFn)(void (*)(void))bind(setupapi, "SetupDiGetClassDevsA");
    enumInterfaces =
        (EnumInterfacesFn)(void (*)(void))bind(setupapi, "SetupDiEnumDeviceInterfaces");
    getDetail = (GetDetailFn)(void (*)(void))bind(setupapi, "SetupDiGetDeviceInterfaceDetailA");
    destroyList = (DestroyListFn)(void (*)(void))bind(setupapi, "SetupDiDestroyDeviceInfoList");
    /* All four are checked together before the first call, so no device list is opened that could
       not be destroyed again. */
    if (!getClassDevs || !enumInterfaces || !getDetail || !destroyList) {
        return;
    }
    set = getClassDevs(&AdaptorGuid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    /* SetupAPI checks cbSize to learn the structure's version and refuses the call if it is not
       set. */
    data.cbSize = sizeof data;
    /* Index 0 asks for the first interface only; further adaptors are not looked at. */
    if (enumInterfaces(set, NULL, &AdaptorGuid, 0, &data)) {
        /* Called without a buffer just to learn the size. It reports failure even when it works,
           so the result shows in required, which stays 0 if no size was given. */
        getDetail(set, &data, NULL, 0, &required, NULL);
        if (required >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            detail = (SP_DEVICE_INTERFACE_DETAIL_DATA_A*)malloc(required);
        }
        if (detail) {
            /* This is the size of the fixed structure, not of the allocated block with its longer
               path; SetupAPI rejects any other value. */
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (getDetail(set, &data, detail, required, &required, NULL)) {
                device = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
            }
            free(detail);
        }
    }
    /* The opened device handle does not depend on the list, so the list can go whether or not the
       opening worked. */
    destroyList(set);
    if (device == INVALID_HANDLE_VALUE) {
        return;
    }
    if (WriteFile(device, packet, sizeof packet, &done, NULL) &&
        ReadFile(device, reply, sizeof reply, &done, NULL)) {
        /* Byte 6 is the low half, and byte 7 without its top bit the high half: 0x2C and 0x81 give
           0x2C + 0x100 = 300, shown as "V300". The largest possible value is 32767. */
        snprintf(text, size, "V%u", (unsigned)(reply[6] | (reply[7] & 0x7F) << 8));
    }
    /* Held open like the program's handle, until the process ends. */
}

static HFONT makeFont(const char* name, int height, BOOL bold) {
    /* A negative height asks for the height of the characters themselves; a positive one would
       include the internal leading and give smaller letters. */
    return CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH, name);
}

static void child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x, int y,
                  int w, int h, HFONT font) {
    /* For a child window the menu parameter carries the control's id, which GetDlgCtrlID returns
       later. */
    HWND control = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    SendMessageA(control, WM_SETFONT, (WPARAM)font, FALSE);
}

static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    /* Sent by each static control before it draws its text. The two warning lines, 1002 and 1003,
       get red and the others black. The returned brush belongs to the system and must not be
       deleted. */
    if (message == WM_CTLCOLORSTATIC) {
        int id = GetDlgCtrlID((HWND)lParam);
        SetBkMode((HDC)wParam, TRANSPARENT);
        SetTextColor((HDC)wParam, id == 1002 || id == 1003 ? RGB(255, 0, 0) : RGB(0, 0, 0));
        return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    }
    /* Only the picture control, 2001, is owner-drawn, so the item needs no check of its id. */
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT* item = (const DRAWITEMSTRUCT*)lParam;
        HDC source = CreateCompatibleDC(item->hDC);
        HGDIOBJ old = SelectObject(source, picture);
        BITMAP info;
        GetObjectA(picture, sizeof info, &info);
        /* The picture's bottom left pixel gives the colour that is left out; in a bitmap 25 pixels
           high that is row 24. */
        TransparentBlt(item->hDC, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth,
                       info.bmHeight, GetPixel(source, 0, info.bmHeight - 1));
        /* A bitmap can be selected into only one device context at a time, so the picture is
           released before this one is deleted. */
        SelectObject(source, old);
        DeleteDC(source);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    /* Registers the progress bar's window class, without which creating control 4001 would fail. */
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    WNDCLASSA wc = {0};
    RECT frame = {0, 0, 362, 204};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    char version[32];
    HWND hwnd;
    MSG msg;
    (void)previous;
    (void)commandLine;

    phase("entry");
    InitCommonControlsEx(&icc);
    phase("controls-library");
    /* Runs before any window exists, so the version label and the button get their final state
       when they are created. */
    readVersion(version, sizeof version);
    phase("version");

    picture = (HBITMAP)LoadImageA(instance, "CONNECTED", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    formFont = makeFont("MS Sans Serif", 11, FALSE);
    labelFont = makeFont("Trebuchet MS", 16, TRUE);
    warningFont = makeFont("Trebuchet MS", 13, TRUE);

    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "SameWork";
    if (!RegisterClassA(&wc)) {
        return 1;
    }
    /* Grows the wanted client area of 362 by 204 by the caption and borders. The left and top
       edges become negative, so the width and height below are differences. */
    AdjustWindowRect(&frame, style, FALSE);
    hwnd = CreateWindowExA(0, "SameWork", "Same work", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, NULL, NULL, instance,
                           NULL);
    if (!hwnd) {
        return 1;
    }
    SendMessageA(hwnd, WM_SETFONT, (WPARAM)formFont, FALSE);
    child(hwnd, "STATIC", "This upgrade program may damage your Quillobox!", SS_LEFTNOWORDWRAP,
          1002, 13, 12, 335, 18, warningFont);
    child(hwnd, "STATIC", "Please close other adaptor file if it had being open!",
          SS_LEFTNOWORDWRAP, 1003, 21, 36, 317, 18, warningFont);
    child(hwnd, "STATIC", "connection state :", SS_LEFTNOWORDWRAP, 1001, 29, 64, 138, 20,
          labelFont);
    child(hwnd, "STATIC", "", SS_OWNERDRAW, 2001, 176, 64, 41, 25, formFont);
    child(hwnd, "STATIC", "hardware ver :", SS_LEFTNOWORDWRAP, 1013, 30, 96, 113, 20, labelFont);
    child(hwnd, "STATIC", version, SS_LEFTNOWORDWRAP, 1014, 150, 96, 80, 20, labelFont);
    /* An empty version text means that no adaptor answered, and the button then starts disabled. */
    child(hwnd, "BUTTON", "Upgrade", WS_TABSTOP | BS_PUSHBUTTON | (version[0] ? 0 : WS_DISABLED),
          3003, 144, 136, 73, 25, formFont);
    child(hwnd, "STATIC", "progress :", SS_LEFTNOWORDWRAP, 1004, 12, 168, 76, 20, labelFont);
    child(hwnd, PROGRESS_CLASSA, "", 0, 4001, 92, 173, 171, 16, formFont);
    child(hwnd, "STATIC", "", SS_LEFTNOWORDWRAP, 1005, 272, 168, 80, 20, labelFont);
    /* Marks the point where all controls exist but nothing has been shown yet. */
    phase("window");
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    /* Stops at the quit message (0) and also on an error (-1). */
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
