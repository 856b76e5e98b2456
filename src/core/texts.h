#pragma once
// Every text the program shows, in its boxes, its window and Windows' shutdown
// screen, and the path those texts name: each written once. Portable: the Windows
// side only puts them on screen.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace qdx {

// Literals joined at compile time, so that a text naming another fact (the path,
// the title) is built from that fact's one definition.
template <std::size_t... N> constexpr auto joinTexts(const char (&... parts)[N]) {
    std::array<char, (N + ... + 0) - sizeof...(N) + 1> joined{};
    std::size_t at = 0;
    ((std::copy_n(parts, N - 1, joined.begin() + at), at += N - 1), ...);
    return joined;
}

// The copy of the embedded image the program writes, checks and deletes.
inline constexpr char TemporaryImagePath[] = "C:\\upgrade.tmp";

// The application's title, and the start of the main window's caption.
inline constexpr char ApplicationTitle[] = "Quillodex Upgrade Firmware";

// Start-up: the class library's dialog when the lock is held elsewhere; the
// dialog's caption is named after its kind.
inline constexpr char AlreadyRunningText[] = "Application or upgrade program is already running!";
inline constexpr char InformationCaption[] = "Information";

// The main window's labels and button.
inline constexpr char WarningText[] = "This upgrade program may damage your Quillobox!";
inline constexpr char CloseOthersText[] = "Please close other adaptor file if it had being open!";
inline constexpr char ConnectionStateLabel[] = "connection state :";
inline constexpr char HardwareVersionLabel[] = "hardware ver :";
inline constexpr char UpgradeButtonText[] = "Upgrade";
inline constexpr char ProgressLabel[] = "progress :";
// The version label when the adaptor's reply was not whole: no number is made up
// from bytes it never sent.
inline constexpr const char* UnknownVersionText = "V?";

// The phase label while the adaptor is written.
inline constexpr const char* TestingText = "Testing...";
inline constexpr const char* EraseText = "Erase...";
inline constexpr const char* ProgramText = "Program...";
inline constexpr const char* FailedText = "Failed!";

// The plain boxes of a run.
inline constexpr const char* ConfirmUpgradeText =
    "Don't remove the hardware from USB port during process!";
inline constexpr const char* UpgradeSuccessText = "Upgrade Success! Please remove Quillodex!";
inline constexpr const char* NoAdaptorText =
    "No Quillodex is connected. Nothing was sent; connect the adaptor and try again.";
// How a box that stopped a run before anything was sent ends.
inline constexpr char NothingSentText[] =
    "Nothing was sent to the adaptor: its firmware was not changed.";
inline constexpr auto ImageNotPreparedChars =
    joinTexts("The firmware image could not be prepared in ", TemporaryImagePath, ".\r\n\r\n",
              NothingSentText);
inline constexpr const char* ImageNotPreparedText = ImageNotPreparedChars.data();

// Names the sibling applications' windows that did not close.
std::string siblingsStillOpenText(const std::vector<std::string>& titles);

// The failure box: what failed, in which phase, and what it means for the adaptor.
struct UpgradeFailure;
std::string describeFailure(const UpgradeFailure& failure);
// A firmware page as the failure box and the support log name it: "page 5 of 13".
std::string pageText(int page);
// "no answer within 5 s": how a transfer that ran out of time is named.
std::string transferLimitText();
inline constexpr const char* FirmwareUnchangedText = "The adaptor's firmware was not changed.";
inline constexpr const char* FirmwareIncompleteText =
    "The adaptor's firmware is incomplete. Run the upgrade again before you use the adaptor.";
// Added to the failure box when the driver kept a cancelled transfer.
inline constexpr const char* AdaptorLostText =
    "The adaptor no longer responds: unplug it and plug it back in before you try again.";

// Windows' shutdown screen while the adaptor is written.
inline constexpr wchar_t SessionEndBlockedText[] =
    L"Firmware upgrade in progress: do not switch off or unplug the adaptor";

// The resource copy's error box, as bytes of a Chinese code page, so that it reads
// the same whatever the system's ANSI code page: "找不到资源数据！" and "资源错误".
inline constexpr unsigned ResourceBoxCodePage = 936;
inline constexpr char ResourceNotFoundBytes[] =
    "\xD5\xD2\xB2\xBB\xB5\xBD\xD7\xCA\xD4\xB4\xCA\xFD\xBE\xDD\xA3\xA1";
inline constexpr char ResourceErrorCaptionBytes[] = "\xD7\xCA\xD4\xB4\xB4\xED\xCE\xF3";

} // namespace qdx
