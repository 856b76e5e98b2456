#pragma once
// What the e2e tests expect the program to show and where it puts its copy of the
// image: one definition for every test, so a changed text is changed once.
namespace qdx::e2e {

// The program's copy of the embedded image, as the program names it.
inline constexpr wchar_t kTemporaryImage[] = L"C:\\upgrade.tmp";

// The boxes of a run: whole texts, or how they begin.
inline constexpr wchar_t kConfirmText[] =
    L"Don't remove the hardware from USB port during process!";
inline constexpr wchar_t kSuccessText[] = L"Upgrade Success! Please remove Quillodex!";
inline constexpr wchar_t kFailurePrefix[] = L"Upgrade failed while ";
inline constexpr wchar_t kNotPreparedPrefix[] = L"The firmware image could not be prepared";
inline constexpr wchar_t kNoAdaptorPrefix[] = L"No Quillodex is connected";
// Part of the box that names a sibling window which stayed open.
inline constexpr wchar_t kStillOpenRequest[] = L"Close it and try again";
// The extraction's own error box, before the not-prepared one.
inline constexpr wchar_t kResourceErrorCaption[] = L"资源错误";
inline constexpr wchar_t kResourceErrorText[] = L"找不到资源数据！\r\nU/QDX";
// The second start's box.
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

} // namespace qdx::e2e
