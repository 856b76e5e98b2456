// The UI driver against a window of another process, as the program's tests use it.
#include <gtest/gtest.h>

#include <array>
#include <cwchar>
#include <memory>

#include "e2e_support.h"
#include "fixture_ids.h"
#include "form1_ids.h"
#include "uidrive.h"

namespace qdx::e2e::tooling {
namespace {

using namespace std::chrono_literals;

// uidriver.exe with `args`: its exit code and output lines.
std::pair<std::optional<DWORD>, std::vector<std::string>>
runDriver(const std::vector<std::wstring>& args) {
    // The output is read until readLine gives nothing, and only then is the exit code collected: a
    // child that fills its pipe blocks until someone reads it. The 20 s limit applies to each
    // line, not to the whole run.
    e2e::ChildProcess cli(e2e::binPath(L"uidriver.exe"), args, e2e::ChildOptions::piped());
    std::vector<std::string> lines;
    while (auto line = cli.readLine(20s)) {
        lines.push_back(*line);
    }
    return {cli.wait(20s), lines};
}

// A match needs the whole line: "text=result=1" is not found in "text=result=10".
bool has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The values of every `key=` line, in order.
std::vector<std::string> values(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        // rfind with start 0 can match only at the front of the line, and the "=" keeps a longer
        // key with the same beginning out. Only the first "=" splits: "seen=result=none" under the
        // key "seen" gives "result=none".
        if (line.rfind(key + "=", 0) == 0) {
            found.push_back(line.substr(key.size() + 1));
        }
    }
    return found;
}

// The handle as the driver takes it after --window and prints it after hwnd=, so one spelling
// serves both. A 64-bit value needs 2 + 16 characters and the terminator, which the buffer holds.
std::wstring hex(HWND hwnd) {
    wchar_t buffer[32];
    swprintf(buffer, 32, L"0x%llx",
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    return buffer;
}

// googletest builds a new fixture object for each test, so every test has its own window process
// and may click, answer or close it without affecting the next.
class FixtureWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        process_ = std::make_unique<e2e::ChildProcess>(e2e::binPath(L"qdx_fixture_window.exe"),
                                                       std::vector<std::wstring>{});
        // The search is limited to the child's pid, so a window with the same title from another
        // process is not taken. A fatal failure here in SetUp keeps the test body from running
        // with a null window.
        window_ = uidrive::waitForTopLevel(fixture::kTitle, 20s, process_->pid());
        ASSERT_NE(window_, nullptr) << "the fixture window did not appear";
    }

    // Reads the label afresh on each call, which lets waitUntil poll it. An unreadable label gives
    // a text that equals no expected result, so a poll goes on instead of dereferencing an empty
    // optional.
    std::wstring resultText() {
        const auto state = uidrive::readControl(window_, fixture::kResultLabel);
        return state ? state->text : L"<unreadable>";
    }

    std::unique_ptr<e2e::ChildProcess> process_;
    // A handle into process_, not owned by the test; it stops being valid once that process ends.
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
    // The hidden label is enabled and the disabled button is visible, so a reading that mixed up
    // the two flags would fail in one of these rows.
    const std::array<Case, 4> cases{{
        {fixture::kLabel, L"Static", fixture::kLabelText, true, true},
        {fixture::kHiddenLabel, L"Static", L"hidden", false, true},
        {fixture::kErrorBoxButton, L"Button", L"Error box", true, true},
        {fixture::kDisabledButton, L"Button", L"Disabled", true, false},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto state = uidrive::readControl(window_, c.id);
        ASSERT_TRUE(state.has_value());
        // Window class names are case-insensitive in Windows, so the spelling reported for a class
        // may differ in case; the control's text must match exactly.
        EXPECT_EQ(_wcsicmp(state->className.c_str(), c.className), 0);
        EXPECT_EQ(state->text, c.text);
        EXPECT_EQ(state->visible, c.visible);
        EXPECT_EQ(state->enabled, c.enabled);
    }
    EXPECT_FALSE(uidrive::readControl(window_, 999).has_value()) << "no control has id 999";
}

TEST_F(FixtureWindowTest, ReadsProgressBarPositionAndRange) {
    const auto bar = uidrive::readProgress(window_, fixture::kProgress);
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->position, fixture::kProgressPosition);
    EXPECT_EQ(bar->low, fixture::kProgressLow);
    EXPECT_EQ(bar->high, fixture::kProgressHigh);
    // An id without a control gives an empty optional, not a bar of zeros.
    EXPECT_FALSE(uidrive::readProgress(window_, 999).has_value());
}

TEST_F(FixtureWindowTest, FindsReadsAndAnswersMessageBoxes) {
    struct Case {
        int button;
        const wchar_t* caption;
        const wchar_t* text;
        std::vector<int> buttons;
        uidrive::IconKind icon;
        bool ownedByWindow;
        int press;
    };
    // The rows differ in buttons, icon and owner, and each presses a different button. The
    // fixture's label then shows the pressed id: result=1 for IDOK, result=2 for IDCANCEL,
    // result=7 for IDNO.
    const std::vector<Case> cases{
        {fixture::kErrorBoxButton,
         fixture::kErrorBoxCaption,
         fixture::kErrorBoxText,
         {IDOK},
         uidrive::IconKind::error,
         true,
         IDOK},
        {fixture::kQuestionBoxButton,
         fixture::kQuestionBoxCaption,
         fixture::kQuestionBoxText,
         {IDOK, IDCANCEL},
         uidrive::IconKind::information,
         false,
         IDCANCEL},
        {fixture::kPlainBoxButton,
         fixture::kPlainBoxCaption,
         fixture::kPlainBoxText,
         {IDYES, IDNO},
         uidrive::IconKind::none,
         true,
         IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uidrive::toUtf8(c.text));
        // No box may be open before the click; otherwise the one found below could be left over
        // from the previous row.
        ASSERT_EQ(uidrive::findMessageBox(std::nullopt, process_->pid()), nullptr);
        ASSERT_TRUE(uidrive::clickButton(window_, c.button));
        // The box is opened by another process, so it may appear some time after the click and has
        // to be waited for.
        HWND box = uidrive::waitForMessageBox(10s, c.caption, process_->pid());
        ASSERT_NE(box, nullptr) << "no box with the expected caption";
        EXPECT_EQ(uidrive::findMessageBox(L"some other caption", process_->pid()), nullptr);
        // Here the caption is right and only the pid is wrong, while the line above has the right
        // pid and a wrong caption: each filter must reject a box by itself.
        EXPECT_EQ(uidrive::findMessageBox(c.caption, process_->pid() + 4), nullptr)
            << "a box of another process was taken";

        const auto info = uidrive::readMessageBox(box);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pid, process_->pid());
        EXPECT_EQ(info->caption, c.caption);
        EXPECT_EQ(info->text, c.text);
        EXPECT_EQ(info->buttons, c.buttons);
        // Comparing the names rather than the enumerators makes a mismatch print as words.
        EXPECT_EQ(uidrive::iconKindName(info->icon), uidrive::iconKindName(c.icon));

        const auto owner = uidrive::ownerOf(box);
        if (c.ownedByWindow) {
            EXPECT_EQ(owner.owner, window_);
            EXPECT_EQ(owner.caption, fixture::kTitle);
            EXPECT_EQ(owner.className, fixture::kWindowClass);
        } else {
            EXPECT_EQ(owner.owner, nullptr);
        }

        ASSERT_TRUE(uidrive::pressButton(box, c.press));
        // The two waits are separate because the label may change only after the box is gone: a
        // single read right after IsWindow turns false could still see the old result.
        EXPECT_TRUE(uidrive::waitUntil([&] { return !::IsWindow(box); }, 10s));
        const std::wstring expected = L"result=" + std::to_wstring(c.press);
        EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == expected; }, 10s))
            << uidrive::toUtf8(resultText());
    }
}

// A box may be on screen before its thread answers (Wine fails every send with
// SMTO_ABORTIFHUNG at once while the thread counts as hung): it is read once built.
TEST_F(FixtureWindowTest, ReadsABoxShownBeforeItsThreadAnswers) {
    ASSERT_TRUE(uidrive::clickButton(window_, fixture::kLateBoxButton));
    // waitForMessageBox has to hold the box back until it can be read, because readMessageBox
    // below is called once, without a retry.
    HWND box = uidrive::waitForMessageBox(30s, fixture::kLateBoxCaption, process_->pid());
    ASSERT_NE(box, nullptr) << "no late box";
    const auto info = uidrive::readMessageBox(box);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->text, fixture::kLateBoxText);
    EXPECT_EQ(info->buttons, std::vector<int>{IDOK});
    EXPECT_EQ(uidrive::iconKindName(info->icon), uidrive::iconKindName(uidrive::IconKind::error));
    ASSERT_TRUE(uidrive::pressButton(box, IDOK));
    EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == L"result=1"; }, 10s))
        << uidrive::toUtf8(resultText());
}

TEST_F(FixtureWindowTest, ListsTheTopLevelWindowsOfAProcess) {
    const auto windows = uidrive::topLevelWindows(process_->pid());
    const auto main = std::find_if(windows.begin(), windows.end(),
                                   [&](const auto& w) { return w.hwnd == window_; });
    // Stops the test before main is dereferenced when the window is not in the list.
    ASSERT_NE(main, windows.end());
    EXPECT_EQ(main->caption, fixture::kTitle);
    EXPECT_EQ(main->className, fixture::kWindowClass);
    EXPECT_TRUE(main->visible);
    for (const auto& w : windows) {
        EXPECT_EQ(w.pid, process_->pid());
    }
    // The fixture's own windows are part of the full list, so that list must be strictly longer as
    // long as any other process has a top-level window.
    EXPECT_GT(uidrive::topLevelWindows().size(), windows.size()) << "pid 0 lists every process";
    EXPECT_EQ(uidrive::findTopLevel(fixture::kTitle, process_->pid()), window_);
    // The title and pid are right here; the window class given as third argument is what must rule
    // the window out.
    EXPECT_EQ(uidrive::findTopLevel(fixture::kTitle, process_->pid(), L"Button"), nullptr);
    EXPECT_EQ(uidrive::findTopLevel(L"Qdx Fixture", process_->pid()), nullptr)
        << "titles match whole, not by prefix";
}

TEST_F(FixtureWindowTest, CloseEndsTheProcessWithItsExitCode) {
    ASSERT_TRUE(uidrive::closeWindow(window_));
    // Waiting for the exit comes first: a process's windows are destroyed with it, so the IsWindow
    // check after it needs no polling.
    EXPECT_EQ(process_->wait(20s), static_cast<DWORD>(fixture::kExitCode));
    EXPECT_FALSE(::IsWindow(window_));
}

// The screen, read from the PNG's header: a grab of the Xvfb screen, not an empty file.
TEST_F(FixtureWindowTest, ScreenshotIsAPngOfTheWholeScreen) {
    const std::string file = e2e::screenshot("fixture-window");
    // The screenshot helper returns a Unix path, while this test reads files through Wine and
    // needs the path translated.
    const auto bytes = e2e::readFileBytes(uidrive::winePathFromUnix(file));
    ASSERT_TRUE(bytes.has_value()) << file;
    // The header fields read below end at byte 23, so a shorter file must stop the test before it
    // is indexed.
    ASSERT_GT(bytes->size(), 24u);
    const std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes->begin()));
    // PNG stores its integers with the high byte first. Width and height follow the 8-byte
    // signature and the 8 bytes of the first chunk's length and type, hence offsets 16 and 20. The
    // bytes 00 00 04 00 give 4 << 8 = 1024, and 00 00 03 00 give 768.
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
    const auto run = runDriver;
    const std::wstring pid = std::to_wstring(process_->pid());

    const auto [controlRc, control] = run({L"control", L"--title", fixture::kTitle, L"--pid", pid,
                                           L"--id", std::to_wstring(fixture::kLabel)});
    EXPECT_EQ(controlRc, 0u);
    EXPECT_TRUE(has(control, "text=" + uidrive::toUtf8(fixture::kLabelText)));
    EXPECT_TRUE(has(control, "visible=1"));

    const auto [barRc, bar] = run({L"progress", L"--title", fixture::kTitle, L"--pid", pid, L"--id",
                                   std::to_wstring(fixture::kProgress)});
    EXPECT_EQ(barRc, 0u);
    EXPECT_TRUE(has(bar, "pos=" + std::to_string(fixture::kProgressPosition)));
    EXPECT_TRUE(has(bar, "high=" + std::to_string(fixture::kProgressHigh)));

    const auto [clickRc, click] = run({L"click", L"--title", fixture::kTitle, L"--pid", pid,
                                       L"--id", std::to_wstring(fixture::kErrorBoxButton)});
    EXPECT_EQ(clickRc, 0u);
    // The click command may return before the box is up, so find-box is given time to wait for it.
    const auto [boxRc, box] = run({L"find-box", L"--pid", pid, L"--timeout", L"10000"});
    EXPECT_EQ(boxRc, 0u);
    // Output is read line by line, so a raw line break inside a value would split it in two. The
    // doubled backslashes here stand for a literal backslash followed by a letter.
    EXPECT_TRUE(has(box, "text=找不到资源数据！\\r\\nU/QDX")) << "CR LF are escaped";
    EXPECT_TRUE(has(box, "caption=资源错误"));
    EXPECT_TRUE(has(box, "buttons=OK"));
    EXPECT_TRUE(has(box, "icon=error"));
    EXPECT_TRUE(has(box, "owner_caption=" + uidrive::toUtf8(fixture::kTitle)));
    const auto [pressRc, press] =
        run({L"press", L"--pid", pid, L"--timeout", L"5000", L"--button", L"OK"});
    EXPECT_EQ(pressRc, 0u);
    // Once the label shows the result, the box has been answered, so the search below cannot find
    // it still open.
    EXPECT_TRUE(uidrive::waitUntil([&] { return resultText() == L"result=1"; }, 10s));

    const auto [missingRc, missing] = run({L"find-box", L"--pid", pid, L"--timeout", L"200"});
    // The exit codes tell the outcomes apart: 0 for done, 1 for something not found or not reached
    // in time, 2 for a command the driver does not know.
    EXPECT_EQ(missingRc, 1u);
    EXPECT_TRUE(has(missing, "error=message box not found"));
    EXPECT_EQ(run({L"no-such-command"}).first, 2u);
}

// follow reads a text as it changes until a box opens; press and close wait for
// what they closed to be gone; wait-control waits for a text or a state.
TEST_F(FixtureWindowTest, CommandLineDriverFollowsAndWaits) {
    // Window handles are valid across processes of a session, so the driver can be given the exact
    // window instead of a title and pid.
    const std::wstring window = hex(window_);
    // The steps start only once follow has printed its first reading, so that a
    // slow start of the driver cannot miss a step.
    e2e::ChildProcess cli(e2e::binPath(L"uidriver.exe"),
                          {L"follow", L"--window", window, L"--id",
                           std::to_wstring(fixture::kResultLabel), L"--timeout", L"10000"},
                          e2e::ChildOptions::piped());
    const auto first = cli.readLine(20s);
    // If the driver printed nothing, first is empty and unequal to the expected text, so the
    // assertion also guards the dereference below.
    ASSERT_EQ(first, std::optional<std::string>("seen=result=none"));
    ASSERT_TRUE(uidrive::clickButton(window_, fixture::kStepsButton));
    // The first reading has already been taken from the pipe and is put back in front, so that the
    // list holds the whole output.
    std::vector<std::string> followed{*first};
    while (auto line = cli.readLine(20s)) {
        followed.push_back(*line);
    }
    EXPECT_EQ(cli.wait(20s), 0u);
    // Each text must appear once and in order: a missed step or a repeated reading of an unchanged
    // label would both change this list.
    EXPECT_EQ(values(followed, "seen"),
              (std::vector<std::string>{"result=none", "step 1", "step 2", "step 3"}));
    EXPECT_TRUE(has(followed, "text=" + uidrive::toUtf8(fixture::kStepsBoxText)));
    EXPECT_TRUE(has(followed, "caption=" + uidrive::toUtf8(fixture::kStepsBoxCaption)));
    const auto boxes = values(followed, "box");
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring box = uidrive::fromUtf8(boxes.front());

    // The box is still open, but --except leaves it out. With no other box to find, follow runs
    // into its timeout and fails.
    const auto [exceptRc, excepted] =
        runDriver({L"follow", L"--window", window, L"--id", std::to_wstring(fixture::kResultLabel),
                   L"--except", box, L"--timeout", L"500"});
    EXPECT_EQ(exceptRc, 1u);
    EXPECT_TRUE(has(excepted, "error=no message box in time"));

    const auto [pressRc, press] = runDriver({L"press", L"--box", box, L"--wait", L"10000"});
    EXPECT_EQ(pressRc, 0u);
    // Base 16 accepts the 0x prefix that the driver prints. The handle is tested at once, without
    // polling, since the wait was the driver's job.
    EXPECT_FALSE(::IsWindow(reinterpret_cast<HWND>(std::wcstoull(box.c_str(), nullptr, 16))))
        << "press --wait returned with the box open";
    const auto [textRc, text] = runDriver({L"wait-control", L"--window", window, L"--id",
                                           std::to_wstring(fixture::kResultLabel), L"--text",
                                           L"result=1", L"--timeout", L"10000"});
    EXPECT_EQ(textRc, 0u);
    EXPECT_TRUE(has(text, "text=result=1"));

    const std::wstring disabled = std::to_wstring(fixture::kDisabledButton);
    // Nothing enables this button, so the wait must run out; the driver still prints the state it
    // last read. The next call asks for the state the button already has and succeeds.
    const auto [enabledRc, enabled] =
        runDriver({L"wait-control", L"--window", window, L"--id", disabled, L"--enabled", L"1",
                   L"--timeout", L"300"});
    EXPECT_EQ(enabledRc, 1u);
    EXPECT_TRUE(has(enabled, "enabled=0"));
    EXPECT_EQ(
        runDriver({L"wait-control", L"--window", window, L"--id", disabled, L"--enabled", L"0"})
            .first,
        0u);

    const std::string file = e2e::outDirUnix() + "/uidriver-window.png";
    const auto [shotRc, shot] =
        runDriver({L"screenshot", L"--window", window, L"--file", uidrive::fromUtf8(file)});
    EXPECT_EQ(shotRc, 0u);
    RECT rc{};
    // Nothing moves the window between the two readings, so the rectangle the driver printed must
    // equal the one read here.
    ASSERT_TRUE(::GetWindowRect(window_, &rc));
    EXPECT_TRUE(has(shot, "rect=" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                              std::to_string(rc.right) + "," + std::to_string(rc.bottom)));

    const auto [closeRc, close] = runDriver({L"close", L"--window", window, L"--wait", L"20000"});
    EXPECT_EQ(closeRc, 0u);
    EXPECT_FALSE(::IsWindow(window_)) << "close --wait returned with the window open";
}

// --program finds the upgrade program's window; --id takes its controls' names.
TEST(UiDriverProgramTest, FindsTheProgramAndItsControlsByName) {
    e2e::cleanupSimulatorRegistry();
    e2e::Program program;
    const HWND window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    const std::wstring pid = std::to_wstring(program.pid());
    const auto [infoRc, info] =
        runDriver({L"window-info", L"--program", L"--pid", pid, L"--timeout", L"20000"});
    EXPECT_EQ(infoRc, 0u);
    EXPECT_TRUE(has(info, "hwnd=" + uidrive::toUtf8(hex(window))));
    EXPECT_TRUE(has(info, "caption=" + uidrive::toUtf8(e2e::kProgramCaption)));
    // Pairs a control name the driver accepts with the id it must lead to. The handle printed for
    // the name is compared with GetDlgItem's for the id, so a name bound to the wrong control
    // fails.
    const struct {
        const wchar_t* name;
        int id;
    } controls[] = {{L"version", form1::Label14Id},
                    {L"phase", form1::Label5Id},
                    {L"upgrade", form1::BitBtn3Id},
                    {L"progress", form1::ProgressBar1Id}};
    for (const auto& c : controls) {
        SCOPED_TRACE(uidrive::toUtf8(c.name));
        const auto [rc, lines] =
            runDriver({L"control", L"--program", L"--pid", pid, L"--id", c.name});
        EXPECT_EQ(rc, 0u);
        EXPECT_TRUE(has(lines, "hwnd=" + uidrive::toUtf8(hex(::GetDlgItem(window, c.id)))));
    }
    // An unknown control name counts as a control not found, exit code 1, not as a wrong command
    // line.
    EXPECT_EQ(runDriver({L"control", L"--program", L"--pid", pid, L"--id", L"nothing"}).first, 1u);
    const auto [closeRc, close] =
        runDriver({L"close", L"--program", L"--pid", pid, L"--wait", L"20000"});
    EXPECT_EQ(closeRc, 0u);
    // Checks only that the program ended in time; its exit code is not compared.
    EXPECT_TRUE(program.wait(20s).has_value());
}

// The returned optional holds an error message, so a value means failure. The target directory
// does not exist, so no file can be written there.
TEST(UiDriverScreenshotTest, ReportsAFailedGrab) {
    const auto error = uidrive::screenshot("/nonexistent-dir/x.png", 3s);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("no complete PNG"), std::string::npos) << *error;
}

} // namespace
} // namespace qdx::e2e::tooling
