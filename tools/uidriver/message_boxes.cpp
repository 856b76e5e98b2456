// Finding and reading message boxes, and pressing their buttons.
#include "uidrive_internal.h"

#include <commctrl.h>

#include <array>

namespace qdx::uidrive {
namespace {

using namespace internal;

constexpr int kMessageTextId = 0xFFFF;
// Generous: a loaded machine may take seconds to paint a new box; a match ends the wait.
constexpr milliseconds kIconSettleTime{5000};

bool isIconStatic(HWND hwnd) {
    return sameClass(windowClass(hwnd), L"Static") &&
           (::GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

HWND messageTextControl(HWND box) {
    if (HWND text = ::GetDlgItem(box, kMessageTextId)) {
        return text;
    }
    return nullptr;
}

} // namespace

using namespace internal;

// --- message boxes -----------------------------------------------------------------------

std::string_view iconKindName(IconKind kind) {
    switch (kind) {
    case IconKind::none:
        return "none";
    case IconKind::error:
        return "error";
    case IconKind::information:
        return "information";
    case IconKind::other:
        return "other";
    }
    return "other";
}

std::string_view buttonName(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "CANCEL";
    case IDABORT:
        return "ABORT";
    case IDRETRY:
        return "RETRY";
    case IDIGNORE:
        return "IGNORE";
    case IDYES:
        return "YES";
    case IDNO:
        return "NO";
    case IDCLOSE:
        return "CLOSE";
    case IDHELP:
        return "HELP";
    case IDTRYAGAIN:
        return "TRYAGAIN";
    case IDCONTINUE:
        return "CONTINUE";
    default:
        return {};
    }
}

HWND findMessageBox(std::optional<std::wstring_view> caption, DWORD pid) {
    for (HWND hwnd : allTopLevel()) {
        if (!::IsWindowVisible(hwnd) || windowClass(hwnd) != L"#32770") {
            continue;
        }
        if (pid != 0 && windowProcess(hwnd) != pid) {
            continue;
        }
        if (!messageTextControl(hwnd)) {
            continue;
        }
        if (caption) {
            const auto text = windowText(hwnd);
            if (!text || !sameText(*text, *caption)) {
                continue;
            }
        }
        return hwnd;
    }
    return nullptr;
}

HWND waitForMessageBox(milliseconds timeout, std::optional<std::wstring_view> caption, DWORD pid) {
    HWND found = nullptr;
    waitUntil([&] { return (found = findMessageBox(caption, pid)) != nullptr; }, timeout);
    return found;
}

IconKind messageBoxIcon(HWND box) {
    HWND iconControl = nullptr;
    for (HWND child : childWindows(box)) {
        if (::GetParent(child) == box && isIconStatic(child)) {
            iconControl = child;
            break;
        }
    }
    if (!iconControl || !::IsWindowVisible(iconControl)) {
        return IconKind::none;
    }
    const auto shown = sendWithTimeout(iconControl, STM_GETICON, 0, 0);
    if (!shown || *shown == 0) {
        return IconKind::none;
    }
    const HICON shownIcon = reinterpret_cast<HICON>(*shown);
    const std::array<std::pair<IconKind, LPCWSTR>, 2> references{
        {{IconKind::error, IDI_ERROR}, {IconKind::information, IDI_INFORMATION}}};

    // Shared system icons may have the same handle in every process.
    for (const auto& [kind, id] : references) {
        if (::LoadIconW(nullptr, id) == shownIcon) {
            return kind;
        }
    }
    // The icon's own bits, when this process may read another's icon.
    if (const auto planes = iconPlanes(shownIcon)) {
        for (const auto& [kind, id] : references) {
            if (iconPlanes(::LoadIconW(nullptr, id)) == planes) {
                return kind;
            }
        }
        return IconKind::other;
    }
    // Otherwise what the box shows on the screen, against the reference drawn alike;
    // a box that has just appeared may not have painted its icon yet.
    IconKind kind = IconKind::other;
    waitUntil(
        [&] {
            const auto seen = screenPixels(iconControl);
            if (!seen) {
                return false;
            }
            for (const auto& [candidate, id] : references) {
                if (renderedIcon(::LoadIconW(nullptr, id), *seen) == seen) {
                    kind = candidate;
                    return true;
                }
            }
            return false;
        },
        kIconSettleTime);
    return kind;
}

std::optional<MessageBoxInfo> readMessageBox(HWND box) {
    // A box is visible before its thread enters the box's message loop: until then
    // its icon cannot be asked for, and a thread that read no message for 5 s fails
    // every send with SMTO_ABORTIFHUNG at once. It is read once it answers.
    const auto built = [box] {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_BLOCK,
                                     static_cast<UINT>(kSendTimeout.count()), &ignored) != 0 &&
               messageTextControl(box) != nullptr;
    };
    if (!waitUntil([&] { return !::IsWindow(box) || built(); }, kBoxBuiltTimeout) ||
        !::IsWindow(box)) {
        return std::nullopt;
    }
    HWND textControl = messageTextControl(box);
    if (!textControl) {
        return std::nullopt;
    }
    auto caption = windowText(box);
    auto text = windowText(textControl);
    if (!caption || !text) {
        return std::nullopt;
    }
    MessageBoxInfo info;
    info.hwnd = box;
    info.pid = windowProcess(box);
    info.caption = std::move(*caption);
    info.text = std::move(*text);
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = ::GetDlgItem(box, id);
        if (button && ::IsWindowVisible(button) && sameClass(windowClass(button), L"Button")) {
            info.buttons.push_back(id);
        }
    }
    info.icon = messageBoxIcon(box);
    info.owner = ::GetWindow(box, GW_OWNER);
    return info;
}

bool pressButton(HWND box, int id) {
    return ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(box, id))) != FALSE;
}

} // namespace qdx::uidrive
