#pragma once
// What the e2e tests expect the program to show and where it puts its copy of the
// image: one definition for every test, so a changed text is changed once. Written
// apart from the program's own texts, so that a changed program text is caught.
#include <string>

namespace qdx::e2e {

// The program's copy of the embedded image, as the program names it.
inline constexpr wchar_t kTemporaryImage[] = L"C:\\upgrade.tmp";

// The application's title: the application window's caption, the start of the main
// window's (kProgramCaption, with the version), and the name of the support log's folder.
#define QDX_E2E_APPLICATION_TITLE L"Quillodex Upgrade Firmware"
inline constexpr wchar_t kApplicationTitle[] = QDX_E2E_APPLICATION_TITLE;

// The main window's labels and button.
inline constexpr wchar_t kWarningText[] = L"This upgrade program may damage your Quillobox!";
inline constexpr wchar_t kCloseOthersText[] =
    L"Please close other adaptor file if it had being open!";
inline constexpr wchar_t kConnectionStateLabel[] = L"connection state :";
inline constexpr wchar_t kHardwareVersionLabel[] = L"hardware ver :";
inline constexpr wchar_t kUpgradeButtonText[] = L"Upgrade";
inline constexpr wchar_t kProgressLabel[] = L"progress :";
// The picture paints no text: its window text names it for screen readers.
inline constexpr wchar_t kPictureName[] = L"connected";

// The boxes of a run: whole texts, or how they begin.
inline constexpr wchar_t kConfirmText[] =
    L"Don't remove the hardware from USB port during process!";
inline constexpr wchar_t kSuccessText[] = L"Upgrade Success! Please remove Quillodex!";
inline constexpr wchar_t kFailurePrefix[] = L"Upgrade failed while ";
// The phases a failure box names, and how it goes on.
inline constexpr wchar_t kTestingPhaseName[] = L"testing the link";
inline constexpr wchar_t kErasingPhaseName[] = L"erasing";
inline constexpr wchar_t kProgrammingPhaseName[] = L"programming";
inline constexpr wchar_t kStoppedAnswering[] =
    L"the adaptor stopped answering (no answer within 5 s";
inline constexpr wchar_t kFirmwareIncomplete[] =
    L"The adaptor's firmware is incomplete. Run the upgrade again before you use the adaptor.";
inline constexpr wchar_t kFirmwareNotChanged[] = L"The adaptor's firmware was not changed.";
inline constexpr wchar_t kNotPreparedPrefix[] = L"The firmware image could not be prepared";
inline constexpr wchar_t kNoAdaptorPrefix[] = L"No Quillodex is connected";
// Part of the box that names a sibling window which stayed open.
inline constexpr wchar_t kStillOpenRequest[] = L"Close it and try again";
// The extraction's own error box, before the not-prepared one.
inline constexpr wchar_t kResourceErrorCaption[] = L"资源错误";
inline constexpr wchar_t kResourceErrorText[] = L"找不到资源数据！\r\nU/QDX";
// The second start's box.
inline constexpr wchar_t kInformationCaption[] = L"Information";
inline constexpr wchar_t kAlreadyRunningText[] =
    L"Application or upgrade program is already running!";

// The phase texts of Label5.
inline constexpr wchar_t kTestingPhase[] = L"Testing...";
inline constexpr wchar_t kErasePhase[] = L"Erase...";
inline constexpr wchar_t kProgramPhase[] = L"Program...";
inline constexpr wchar_t kFailedPhase[] = L"Failed!";

// The adaptor's other applications, in the order the program closes them.
inline constexpr const wchar_t* kSiblingTitles[] = {
    L"Quillodex v1.0", L"Quillobox v1.0", L"Quillobox 1.0", L"Quillotron Test Tools", L"Quillomem",
};

// Where a failure box says the run stopped: the phase, then the test session
// (1..11) and the page (1..13) when there is one (0: none).
inline std::wstring failedPlace(const wchar_t* phase, int session = 0, int page = 0) {
    std::wstring place = phase;
    if (session > 0) {
        place += L", session " + std::to_wstring(session) + L" of 11";
    }
    if (page > 0) {
        place += L", page " + std::to_wstring(page) + L" of 13";
    }
    return place;
}

} // namespace qdx::e2e
