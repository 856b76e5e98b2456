/*
 * Keeps one test's simulator, program and main window together and wraps the work on them in
 * googletest checks. startShown fills all three and startProgram adds the wait for a connected
 * window; the reads, waits and presses rely on them, so a start has to come first. finish ends
 * both sides in order and checks their exit codes, while TearDown clears what is left when a test
 * stopped early.
 */
#include "run_fixture.h"

#include "form1_ids.h"

namespace qdx::e2e {

using namespace std::chrono_literals;
using form1::BitBtn3Id;
using form1::ProgressBar1Id;

void RunTest::TearDown() {
    program.reset();
    sim.reset();
    removeTemporaryImage();
}

void RunTest::clearLeftovers() {
    cleanupSimulatorRegistry();
    removeTemporaryImage();
}

void RunTest::startProgram(SimulatorOptions options, const std::vector<std::wstring>& args) {
    startShown(std::move(options), args);
    // A failed ASSERT in startShown returns only from startShown, so the null window has to be
    // caught here before waiting on it.
    if (window == nullptr) {
        return;
    }
    window = waitForConnectedWindow(*program);
    ASSERT_NE(window, nullptr) << "the main window did not appear connected";
}

void RunTest::startShown(SimulatorOptions options, const std::vector<std::wstring>& args,
                         const std::wstring& exe) {
    // The simulator comes first, so that its adaptor is there when the program starts looking.
    sim.emplace(std::move(options));
    program.emplace(exe.empty() ? binPath(L"quillodex-upgrade.exe") : exe, args, ChildOptions{});
    window = program->mainWindow();
    ASSERT_NE(window, nullptr) << "the main window did not show";
}

std::wstring RunTest::text(int id) const {
    const auto control = uidrive::readControl(window, id);
    // The placeholder keeps a failed read apart from an empty text; a wait for L"" would otherwise
    // succeed on a control that cannot be read.
    return control ? control->text : L"<unreadable>";
}

bool RunTest::visible(int id) const {
    const auto control = uidrive::readControl(window, id);
    return control && control->visible;
}

bool RunTest::enabled(int id) const {
    const auto control = uidrive::readControl(window, id);
    return control && control->enabled;
}

uidrive::ProgressState RunTest::progress() const {
    const auto bar = uidrive::readProgress(window, ProgressBar1Id);
    if (!bar) {
        ADD_FAILURE() << "the progress bar cannot be read";
        return {-1, -1, -1};
    }
    return *bar;
}

bool RunTest::waitForText(int id, std::wstring_view wanted, milliseconds timeout) const {
    return uidrive::waitUntil([&] { return text(id) == wanted; }, timeout);
}

HWND RunTest::waitForBox(milliseconds timeout) const {
    return uidrive::waitForMessageBox(timeout, std::nullopt, program->pid());
}

uidrive::MessageBoxInfo RunTest::readBox(HWND box) const {
    auto info = readSettledBox(box, false);
    EXPECT_TRUE(info.has_value()) << "the box could not be read";
    // An unreadable box is a non-fatal failure: the test goes on with a default record, and later
    // checks on it may fail too.
    return info.value_or(uidrive::MessageBoxInfo{});
}

void RunTest::expectBox(const uidrive::MessageBoxInfo& info, const BoxLooks& wanted) {
    EXPECT_EQ(boxFault({info.caption, info.owner != nullptr, info.icon, info.buttons}, wanted), "");
}

void RunTest::expectPlainBox(const uidrive::MessageBoxInfo& info, uidrive::IconKind icon,
                             const std::vector<int>& buttons) {
    expectBox(info, {L"", false, icon, buttons});
}

void RunTest::press(HWND box, int button) const {
    ASSERT_TRUE(uidrive::pressButton(box, button));
    ASSERT_TRUE(uidrive::waitUntil([&] { return !::IsWindow(box); }, 10s))
        << "the box did not close";
}

void RunTest::confirm(int button, bool click) {
    if (click) {
        ASSERT_TRUE(uidrive::clickButton(window, BitBtn3Id));
    }
    // The box is awaited even without a click, for a run that the program started by itself.
    const HWND box = waitForBox(20s);
    ASSERT_NE(box, nullptr) << "no confirmation box";
    const auto info = readBox(box);
    EXPECT_EQ(info.text, kConfirmText);
    expectPlainBox(info, uidrive::IconKind::none, {IDOK, IDCANCEL});
    press(box, button);
}

bool RunTest::waitForTrafficLines(std::size_t count, milliseconds timeout) const {
    // `count` is the total logged so far, not the number of new lines: to see 5 more after 12,
    // pass 17.
    return uidrive::waitUntil([&] { return sim->trafficLines().size() >= count; }, timeout);
}

void RunTest::finish() {
    RunOutcome outcome;
    // If WM_CLOSE could not be posted, the function returns here and TearDown ends both sides.
    ASSERT_TRUE(closeProgram(window, *program, outcome, 20s));
    EXPECT_EQ(outcome.exitCode, std::optional<DWORD>(0)) << "the program did not end";
    // Releases the program before the simulator stops, as TearDown does; its own resets then find
    // nothing left of the program.
    program.reset();
    EXPECT_EQ(sim->stop(), std::optional<DWORD>(0));
}

} // namespace qdx::e2e
