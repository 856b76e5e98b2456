// The UI driver against a window of another process, as the program's tests use it.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "e2e_support.h"
#include "fixture_ids.h"
#include "uidrive.h"

namespace {

using namespace qdx;
using namespace std::chrono_literals;
namespace fx = qdx::fixture;

// Each test gets its own fixture process and window, so a box left open or a window closed by one
// test cannot disturb the next. The process id kept here narrows the searches to that process.
class FixtureWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        process_ = std::make_unique<e2e::ChildProcess>(e2e::binPath(L"qdx_fixture_window.exe"),
                                                       std::vector<std::wstring>{});
        window_ = uidrive::waitForTopLevel(fx::kTitle, 20s, process_->pid());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // window without checking it again.
        ASSERT_NE(window_, nullptr) << "the fixture window did not appear";
    }

    // Returns a marker text instead of failing when the label cannot be read, so it can be polled
    // inside waitUntil and still print something useful when the wait runs out.
    std::wstring resultText() {
        const auto state = uidrive::readControl(window_, fx::kResultLabel);
        return state ? state->text : L"<unreadable>";
    }

    std::unique_ptr<e2e::ChildProcess> process_;
    HWND window_ = nullptr;
};

TEST_F(FixtureWindowTest, ReadsTextVisibilityAndStateOfControls) {
    struct Case {
        int id;
        const wchar_t* className;
        const wchar_t* text;
        bool visible;
        bool enabled;
    };
    const std::array<Case, 4> cases{{
        {fx::kLabel, L"Static", fx::kLabelText, true, true},
        {fx::kHiddenLabel, L"Static", L"hidden", false, true},
        {fx::kErrorBoxButton, L"Button", L"Error box", true, true},
        {fx::kDisabledButton, L"Button", L"Disabled", true, false},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto state = uidrive::readControl(window_, c.id);
        ASSERT_TRUE(state.has_value());
        // Windows compares window class names without regard to case, so the test does too.
        EXPECT_EQ(_wcsicmp(state->className.c_str(), c.className), 0);
        EXPECT_EQ(state->text, c.text);
        EXPECT_EQ(state->visible, c.visible);
        EXPECT_EQ(state->enabled, c.enabled);
    }
    EXPECT_FALSE(uidrive::readControl(window_, 999).has_value()) << "no control has id 999";
}

TEST_F(FixtureWindowTest, ReadsProgressBarPositionAndRange) {
    const auto bar = uidrive::readProgress(window_, fx::kProgress);
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->position, fx::kProgressPosition);
    EXPECT_EQ(bar->low, fx::kProgressLow);
    EXPECT_EQ(bar->high, fx::kProgressHigh);
    EXPECT_FALSE(uidrive::readProgress(window_, 999).has_value());
}

TEST_F(FixtureWindowTest, FindsReadsAndAnswersMessageBoxes) {
    // One row for each box: the button that opens it, what must be read from it, and the button
    // that answers it. The answer's id comes back in the result label.
    struct Case {
        int button;
        const wchar_t* caption;
        const wchar_t* text;
        std::vector<int> buttons;
        uidrive::IconKind icon;
        bool ownedByWindow;
        int press;
    };
    const std::vector<Case> cases{
        {fx::kErrorBoxButton,
         fx::kErrorBoxCaption,
         fx::kErrorBoxText,
         {IDOK},
         uidrive::IconKind::error,
         true,
         IDOK},
        {fx::kQuestionBoxButton,
         fx::kQuestionBoxCaption,
         fx::kQuestionBoxText,
         {IDOK, IDCANCEL},
         uidrive::IconKind::information,
         false,
         IDCANCEL},
        {fx::kPlainBoxButton,
         fx::kPlainBoxCaption,
         fx::kPlainBoxText,
         {IDYES, IDNO},
         uidrive::IconKind::none,
         true,
         IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uidrive::toUtf8(c.text));
        // No box may be left from the previous row, or the search after the click could find the
        // wrong one.
        ASSERT_EQ(uidrive::findMessageBox(std::nullopt, process_->pid()), nullptr);
        // The click has to return while the box is still open, because this same thread goes on to
        // find, read and answer it.
        ASSERT_TRUE(uidrive::clickButton(window_, c.button));
        HWND box = uidrive::waitForMessageBox(10s, c.caption, process_->pid());
        ASSERT_NE(box, nullptr) << "no box with the expected caption";
        EXPECT_EQ(uidrive::findMessageBox(L"some other caption", process_->pid()), nullptr);
        // Another process id with the right caption must find nothing, which shows that both
        // conditions have to hold together.
        EXPECT_EQ(uidrive::findMessageBox(c.caption, process_->pid() + 4), nullptr)
            << "a box of another process was taken";

        const auto info = uidrive::readMessageBox(box);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pid, process_->pid());
        EXPECT_EQ(info->caption, c.caption);
        EXPECT_EQ(info->text, c.text);
        EXPECT_EQ(info->buttons, c.buttons);
        // The names are compared rather than the enum values, so a failure prints readable words.
        EXPECT_EQ(uidrive::iconKindName(info->icon), uidrive::iconKindName(c.icon));

        const auto owner = uidrive::ownerOf(box);
        // A box without an owner must report a null owner, not the fixture window that happened to
        // open it.
        if (c.ownedByWindow) {
            EXPECT_EQ(owner.owner, window_);
            EXPECT_EQ(owner.caption, fx::kTitle);
            EXPECT_EQ(owner.className, fx::kWindowClass);
        } else {
            EXPECT_EQ(owner.owner, nullptr);
        }

        ASSERT_TRUE(uidrive::pressButton(box, c.press));
        // The press may return before the box is destroyed, so its end is polled. The next row's
        // check for a leftover box relies on this wait.
        EXPECT_TRUE(uidrive::waitUntil([&] { return !::IsWindow(box); }, 10s));
        // The label shows the id that the box returned: IDOK gives result=1, IDCANCEL result=2 and
        // IDNO result=7.
        const std::wstring expected = L"result=" + std::to_wstring(c.press);
        // The label changes only after the box call has returned in the other process, so it is
        // polled as well.
        EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == expected; }, 10s))
            << uidrive::toUtf8(resultText());
    }
}

// A box may be on screen before its thread answers (Wine fails every send with
// SMTO_ABORTIFHUNG at once while the thread counts as hung): it is read once built.
TEST_F(FixtureWindowTest, ReadsABoxShownBeforeItsThreadAnswers) {
    ASSERT_TRUE(uidrive::clickButton(window_, fx::kLateBoxButton));
    HWND box = uidrive::waitForMessageBox(30s, fx::kLateBoxCaption, process_->pid());
    ASSERT_NE(box, nullptr) << "no late box";
    // A single read without a retry: the wait above must not hand out the box before its text,
    // buttons and icon can be read.
    const auto info = uidrive::readMessageBox(box);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->text, fx::kLateBoxText);
    EXPECT_EQ(info->buttons, std::vector<int>{IDOK});
    EXPECT_EQ(uidrive::iconKindName(info->icon), uidrive::iconKindName(uidrive::IconKind::error));
    ASSERT_TRUE(uidrive::pressButton(box, IDOK));
    EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == L"result=1"; }, 10s))
        << uidrive::toUtf8(resultText());
}

TEST_F(FixtureWindowTest, ListsTheTopLevelWindowsOfAProcess) {
    const auto windows = uidrive::topLevelWindows(process_->pid());
    // Looked up by handle, not by caption, so that the caption and class checked below are real
    // findings.
    const auto main = std::find_if(windows.begin(), windows.end(),
                                   [&](const auto& w) { return w.hwnd == window_; });
    ASSERT_NE(main, windows.end());
    EXPECT_EQ(main->caption, fx::kTitle);
    EXPECT_EQ(main->className, fx::kWindowClass);
    EXPECT_TRUE(main->visible);
    for (const auto& w : windows) {
        EXPECT_EQ(w.pid, process_->pid());
    }
    // Without an argument the list covers the whole desktop, which holds more windows than the
    // fixture's own, hence strictly greater.
    EXPECT_GT(uidrive::topLevelWindows().size(), windows.size()) << "pid 0 lists every process";
    EXPECT_EQ(uidrive::findTopLevel(fx::kTitle, process_->pid()), window_);
    // The third argument also filters by class: the title and process match here, but the class
    // does not, so nothing is found.
    EXPECT_EQ(uidrive::findTopLevel(fx::kTitle, process_->pid(), L"Button"), nullptr);
    EXPECT_EQ(uidrive::findTopLevel(L"Qdx Fixture", process_->pid()), nullptr)
        << "titles match whole, not by prefix";
}

TEST_F(FixtureWindowTest, CloseEndsTheProcessWithItsExitCode) {
    ASSERT_TRUE(uidrive::closeWindow(window_));
    // Waiting for the process comes before the IsWindow check, since a window is certain to be
    // gone only once its process has ended.
    EXPECT_EQ(process_->wait(20s), static_cast<DWORD>(fx::kExitCode));
    EXPECT_FALSE(::IsWindow(window_));
}

// The screen, read from the PNG's header: a grab of the Xvfb screen, not an empty file.
TEST_F(FixtureWindowTest, ScreenshotIsAPngOfTheWholeScreen) {
    const std::string file = e2e::screenshot("fixture-window");
    // The screenshot's path is a Unix one, so it is converted before this Windows program can open
    // the file.
    const auto bytes = e2e::readFileBytes(uidrive::winePathFromUnix(file));
    ASSERT_TRUE(bytes.has_value()) << file;
    // The size is checked fatally first, because the reads below index up to byte 23.
    ASSERT_GT(bytes->size(), 24u);
    const std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes->begin()));
    // PNG stores its integers with the high byte first. Width and height follow the 8-byte
    // signature and the 4-byte length and 4-byte type of the first chunk, so they start at 16 and
    // 20. A width of 1024 is stored as 00 00 04 00, which gives 4 << 8.
    auto be32 = [&](size_t at) {
        return (*bytes)[at] << 24 | (*bytes)[at + 1] << 16 | (*bytes)[at + 2] << 8 |
               (*bytes)[at + 3];
    };
    EXPECT_EQ(be32(16), 1024) << "width";
    EXPECT_EQ(be32(20), 768) << "height";
    // A uniform screen compresses to a few hundred bytes; one with the window's text does not.
    EXPECT_GT(bytes->size(), 4000u);
}

// The command-line driver prints the same readings as key=value lines.
TEST_F(FixtureWindowTest, CommandLineDriverPrintsKeyValueLines) {
    // Runs the driver once and returns its exit code with its output lines. The pipe is read to
    // its end before the wait, so a child with much to print cannot block on a full pipe.
    auto run = [&](std::vector<std::wstring> args) {
        e2e::ChildProcess cli(e2e::binPath(L"uidriver.exe"), args, e2e::ChildOptions::piped());
        std::vector<std::string> lines;
        while (auto line = cli.readLine(20s)) {
            lines.push_back(*line);
        }
        return std::pair{cli.wait(20s), lines};
    };
    auto has = [](const std::vector<std::string>& lines, const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    const std::wstring pid = std::to_wstring(process_->pid());

    const auto [controlRc, control] = run(
        {L"control", L"--title", fx::kTitle, L"--pid", pid, L"--id", std::to_wstring(fx::kLabel)});
    EXPECT_EQ(controlRc, 0u);
    EXPECT_TRUE(has(control, "text=" + uidrive::toUtf8(fx::kLabelText)));
    EXPECT_TRUE(has(control, "visible=1"));

    const auto [barRc, bar] = run({L"progress", L"--title", fx::kTitle, L"--pid", pid, L"--id",
                                   std::to_wstring(fx::kProgress)});
    EXPECT_EQ(barRc, 0u);
    EXPECT_TRUE(has(bar, "pos=" + std::to_string(fx::kProgressPosition)));
    EXPECT_TRUE(has(bar, "high=" + std::to_string(fx::kProgressHigh)));

    // The driver process ends after the click while the box stays open in the fixture, so the
    // separate find-box and press runs below work on the same box.
    const auto [clickRc, click] = run({L"click", L"--title", fx::kTitle, L"--pid", pid, L"--id",
                                       std::to_wstring(fx::kErrorBoxButton)});
    EXPECT_EQ(clickRc, 0u);
    const auto [boxRc, box] = run({L"find-box", L"--pid", pid, L"--timeout", L"10000"});
    EXPECT_EQ(boxRc, 0u);
    // The doubled backslashes make the expected text contain a backslash and a letter, not a real
    // line break. A raw break would split the value over two output lines.
    EXPECT_TRUE(has(box, "text=找不到资源数据！\\r\\nU/QDX")) << "CR LF are escaped";
    EXPECT_TRUE(has(box, "caption=资源错误"));
    EXPECT_TRUE(has(box, "buttons=OK"));
    EXPECT_TRUE(has(box, "icon=error"));
    EXPECT_TRUE(has(box, "owner_caption=" + uidrive::toUtf8(fx::kTitle)));
    const auto [pressRc, press] =
        run({L"press", L"--pid", pid, L"--timeout", L"5000", L"--button", L"OK"});
    EXPECT_EQ(pressRc, 0u);
    EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == L"result=1"; }, 10s));

    // The box was answered above, so this search runs into its short timeout. Exit code 1 means
    // not found, and 2 an unknown command.
    const auto [missingRc, missing] = run({L"find-box", L"--pid", pid, L"--timeout", L"200"});
    EXPECT_EQ(missingRc, 1u);
    EXPECT_TRUE(has(missing, "error=message box not found"));
    EXPECT_EQ(run({L"no-such-command"}).first, 2u);
}

// Needs no fixture window. The returned optional holds an error, so a value means that the grab
// failed.
TEST(UiDriverScreenshotTest, ReportsAFailedGrab) {
    const auto error = uidrive::screenshot("/nonexistent-dir/x.png", 3s);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("no complete PNG"), std::string::npos) << *error;
}

} // namespace
