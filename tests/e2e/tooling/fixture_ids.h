#pragma once
// What the fixture window shows, shared by the fixture program and its tests.

namespace qdx::e2e::tooling::fixture {

inline constexpr wchar_t kTitle[] = L"Qdx Fixture Window";
inline constexpr wchar_t kWindowClass[] = L"QdxFixtureWindow";
inline constexpr wchar_t kLabelText[] = L"状态：已连接 (connected)";
inline constexpr int kExitCode = 7;

enum ControlId : int {
    kLabel = 101,
    kHiddenLabel = 102,
    kResultLabel = 103,
    kErrorBoxButton = 201,
    kQuestionBoxButton = 202,
    kPlainBoxButton = 203,
    kDisabledButton = 204,
    kLateBoxButton = 205,
    kStepsButton = 206,
    kProgress = 301,
};

inline constexpr int kProgressLow = 0;
inline constexpr int kProgressHigh = 200;
inline constexpr int kProgressPosition = 37;

// The boxes the three buttons open.
inline constexpr wchar_t kErrorBoxText[] = L"找不到资源数据！\r\nU/QDX";
inline constexpr wchar_t kErrorBoxCaption[] = L"资源错误";
inline constexpr wchar_t kQuestionBoxText[] =
    L"Don't remove the hardware from USB port during process!";
inline constexpr wchar_t kQuestionBoxCaption[] = L"";
inline constexpr wchar_t kPlainBoxText[] = L"Plain box";
inline constexpr wchar_t kPlainBoxCaption[] = L"Plain";
// An error box shown by a thread that read no message for longer than 5 s (a
// thread Wine takes as hung), and that enters the box's loop only 1.5 s later.
inline constexpr wchar_t kLateBoxText[] = L"Late box";
inline constexpr wchar_t kLateBoxCaption[] = L"Late";
// The steps button shows "step 1" to "step 3" in the result label, one every
// kStepMs, then opens a box.
inline constexpr int kSteps = 3;
inline constexpr int kStepMs = 250;
inline constexpr wchar_t kStepsBoxText[] = L"Steps done";
inline constexpr wchar_t kStepsBoxCaption[] = L"Steps";

} // namespace qdx::e2e::tooling::fixture
