// The session may not end while the adaptor is written: WM_QUERYENDSESSION sent to
// every top-level window of the program during the erase pass and during programming
// is refused by at least one, and the run goes on exactly as a normal upgrade; when
// idle, before and after a run, and while any box waits for the user, every window
// agrees, and a session that ends at the success box leaves no image file. Also a
// close request while the confirmation box is open, which cancels the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "matrix_table.h"
#include "run_driver.h"
#include "run_fixture.h"
#include "session_messages.h"
#include "sibling_window.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {
namespace {

namespace ud = qdx::uidrive;
using namespace std::chrono_literals;

std::vector<e2e::TrafficLine> hostWrites(const e2e::Simulator& simulator) {
    std::vector<e2e::TrafficLine> writes;
    for (const auto& line : simulator.trafficLines()) {
        if (line.direction == '>') {
            writes.push_back(line);
        }
    }
    return writes;
}

std::string boxesText(const e2e::RunOutcome& run) {
    std::string text;
    for (const auto& box : run.boxes) {
        text += (text.empty() ? "" : "+") +
                std::string(box.kind == e2e::BoxKind::success ? "success" : "other box");
    }
    return text.empty() ? "no box" : text;
}

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class SessionEndTest : public e2e::RunTest {
  protected:
    void SetUp() override { clearLeftovers(); }

    // One upgrade with `tick` acting during it, with a fresh simulator and program,
    // both ended after it; the host's writes and the outcome.
    e2e::RunOutcome upgrade(const std::wstring& logName, std::vector<e2e::TrafficLine>& writes,
                            const std::function<e2e::Tick(HWND, DWORD)>& makeTick = {},
                            const std::function<void(HWND, DWORD)>& idle = {}) {
        e2e::SimulatorOptions options;
        options.replyDelayMs = 5; // each pass long enough to be seen
        options.name = logName;
        e2e::RunOutcome run;
        startProgram(options);
        if (window != nullptr) {
            const DWORD pid = program->pid();
            if (idle) {
                idle(window, pid);
            }
            e2e::runUpgrade(window, *program, run, makeTick ? makeTick(window, pid) : e2e::Tick{});
            if (idle && run.ended) {
                idle(window, pid);
            }
            e2e::closeProgram(window, *program, run);
            writes = hostWrites(*sim);
        }
        program.reset();
        sim.reset();
        window = nullptr;
        return run;
    }
};

// When the session end is asked: when idle, before and after a run (no `label5`), or
// while Label5 shows the pass that writes the adaptor.
struct AskedWhen {
    const char* name;
    const char* testName;
    const wchar_t* label5;
};

void PrintTo(const AskedWhen& when, std::ostream* os) {
    *os << when.name;
}

class SessionEndAsked : public SessionEndTest, public ::testing::WithParamInterface<AskedWhen> {};

TEST_P(SessionEndAsked, RefusedWhileTheAdaptorIsWrittenAgreedWhenIdle) {
    const AskedWhen& when = GetParam();
    const bool idle = when.label5 == nullptr;
    MatrixSection table(std::string("8-session-end-") + when.testName);

    // A normal run: the reference for the traffic; idle before and after it, every
    // window agrees.
    std::vector<QueryAnswers> idleAnswers;
    std::vector<e2e::TrafficLine> normal;
    // Every window agrees; another program refuses, so Windows says the session goes on
    // (it always sends WM_ENDSESSION after an agreement), and the run may begin.
    const auto askWhenIdle = [&](HWND, DWORD pid) {
        idleAnswers.push_back(askToEndSession(pid));
        sessionGoesOn(pid);
    };
    const e2e::RunOutcome reference =
        upgrade(L"fm-session-idle", normal, {},
                idle ? std::function<void(HWND, DWORD)>(askWhenIdle) : nullptr);
    ASSERT_EQ(reference.count(e2e::BoxKind::success), 1) << boxesText(reference);
    ASSERT_FALSE(normal.empty());
    if (idle) {
        ASSERT_EQ(idleAnswers.size(), 2u) << "not asked both before and after the run";
        RowFigures row;
        row.row = when.name;
        row.observed = boxesText(reference);
        row.label5 = narrow(reference.window.label5);
        row.flash = "-";
        row.traffic = std::to_string(normal.size()) + " host writes";
        row.window = narrow(reference.window.label14);
        for (const auto& a : idleAnswers) {
            // Positive control: both windows (the form and the task-bar owner) asked.
            EXPECT_GE(a.windows, 2);
            EXPECT_EQ(a.refused, 0) << "an idle window refused the session end";
            EXPECT_EQ(a.unanswered, 0);
            row.expectationsMet = row.expectationsMet && a.windows >= 2 && a.refused == 0;
        }
        row.temporaryFilesLeft = reference.temporaryFileAfter ? 1 : 0;
        row.crashesOrHangs = reference.exitCode == std::optional<DWORD>(0) ? 0 : 1;
        table.add(row);
        return;
    }

    auto answers = std::make_shared<QueryAnswers>();
    auto askedIn = std::make_shared<std::wstring>();
    std::vector<e2e::TrafficLine> writes;
    const e2e::RunOutcome run =
        upgrade(L"fm-session-run", writes, [&](HWND form, DWORD pid) -> e2e::Tick {
            return [form, pid, answers, askedIn, label5 = when.label5] {
                if (askedIn->empty() && e2e::controlTextNow(form, qdx::form1::Label5Id) == label5) {
                    *askedIn = label5;
                    *answers = askToEndSession(pid);
                }
            };
        });
    // Positive control: the question really came during that pass.
    EXPECT_EQ(*askedIn, when.label5) << "the pass was never seen";
    EXPECT_GE(answers->windows, 2);
    EXPECT_GE(answers->refused, 1) << "no window refused the session end";
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1) << boxesText(run);
    EXPECT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(writes == normal) << "the traffic differs from a normal upgrade";
    EXPECT_FALSE(run.temporaryFileAfter);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));

    RowFigures row;
    row.row = when.name;
    row.observed = boxesText(run) + ", " + std::to_string(answers->refused) + "/" +
                   std::to_string(answers->windows) + " refused";
    row.label5 = narrow(run.window.label5);
    row.flash = "-";
    row.traffic = writes == normal ? "same as a normal upgrade" : "differs";
    row.window = narrow(run.window.label14);
    row.expectationsMet = *askedIn == when.label5 && answers->refused >= 1 &&
                          run.count(e2e::BoxKind::success) == 1 && writes == normal;
    row.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    row.crashesOrHangs = run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, SessionEndAsked,
    ::testing::Values(AskedWhen{"session end asked when idle, before and after a run", "WhenIdle",
                                nullptr},
                      AskedWhen{"session end asked during the erase pass", "DuringTheErasePass",
                                qdx::e2e::kErasePhase},
                      AskedWhen{"session end asked during programming", "DuringProgramming",
                                qdx::e2e::kProgramPhase}),
    [](const auto& info) { return std::string(info.param.testName); });

// The boxes a run can leave waiting for the user; none of them writes the adaptor.
enum class WaitingBox { confirmation, noAdaptor, siblingsOpen, imageNotPrepared, success, failure };

struct BoxRow {
    const char* name;
    const char* testName;
    WaitingBox box;
    const wchar_t* text; // how the box's text begins
};

void PrintTo(const BoxRow& row, std::ostream* os) {
    *os << row.name;
}

const BoxRow BoxRows[] = {
    {"confirmation", "Confirmation", WaitingBox::confirmation, qdx::e2e::kConfirmText},
    {"no adaptor", "NoAdaptor", WaitingBox::noAdaptor, qdx::e2e::kNoAdaptorPrefix},
    {"siblings open", "SiblingsOpen", WaitingBox::siblingsOpen, qdx::e2e::kSiblingTitles[4]},
    {"not prepared", "NotPrepared", WaitingBox::imageNotPrepared, qdx::e2e::kNotPreparedPrefix},
    {"success", "Success", WaitingBox::success, qdx::e2e::kSuccessText},
    {"failure", "Failure", WaitingBox::failure, qdx::e2e::kFailurePrefix},
};

// A stale copy, read-only, where the image goes: the image cannot be prepared.
bool plantReadOnlyStaleFile() {
    qdx::win::unique_hfile file(::CreateFileW(qdx::e2e::kTemporaryImage, GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::vector<std::uint8_t> stale(8192, 0x5A);
    DWORD written = 0;
    const bool whole =
        file && ::WriteFile(file.get(), stale.data(), 8192, &written, nullptr) && written == 8192;
    file.reset();
    return whole && ::SetFileAttributesW(qdx::e2e::kTemporaryImage, FILE_ATTRIBUTE_READONLY);
}

class SessionEndAtBox : public SessionEndTest, public ::testing::WithParamInterface<BoxRow> {};

TEST_P(SessionEndAtBox, AgreedWhileTheBoxWaits) {
    const BoxRow& r = GetParam();
    MatrixSection table(std::string("8c-session-end-at-boxes-") + r.testName);
    e2e::SimulatorOptions options;
    options.name = L"fm-session-box";
    if (r.box == WaitingBox::failure) {
        options.faults = {"short@5"};
    }
    std::optional<qdx::e2e::SiblingWindow> sibling;
    if (r.box == WaitingBox::siblingsOpen) {
        sibling.emplace();
    }
    if (r.box == WaitingBox::imageNotPrepared) {
        ASSERT_TRUE(plantReadOnlyStaleFile());
    }
    startProgram(options);
    ASSERT_NE(window, nullptr);
    e2e::Simulator& simulator = *sim;
    const HWND form = window;

    std::optional<QueryAnswers> answers;
    std::wstring boxText;
    const auto ask = [&](HWND box) {
        if (!answers) {
            if (const auto info = ud::readMessageBox(box)) {
                boxText = info->text;
            }
            answers = askToEndSession(program->pid());
        }
    };
    e2e::RunOutcome run;
    if (r.box == WaitingBox::confirmation || r.box == WaitingBox::noAdaptor) {
        ASSERT_TRUE(ud::clickButton(form, qdx::form1::BitBtn3Id));
        HWND box = ud::waitForMessageBox(10s, std::nullopt, program->pid());
        ASSERT_NE(box, nullptr);
        if (r.box == WaitingBox::noAdaptor) {
            simulator.unplug();
            ASSERT_TRUE(simulator.waitForEvent("unplugged", 20s));
            ASSERT_TRUE(ud::waitUntil(
                [&] { return e2e::controlTextNow(form, qdx::form1::Label14Id).empty(); }, 10s));
            ASSERT_TRUE(ud::pressOk(box));
            ASSERT_TRUE(ud::waitUntil([&] { return !::IsWindow(box); }, 10s));
            box = ud::waitForMessageBox(20s, std::nullopt, program->pid());
            ASSERT_NE(box, nullptr);
        }
        ASSERT_TRUE(ud::waitUntil(
            [&] {
                const auto info = ud::readMessageBox(box);
                return info && !info->text.empty();
            },
            5s));
        ask(box);
        ::PostMessageW(box, WM_COMMAND, r.box == WaitingBox::confirmation ? IDCANCEL : IDOK, 0);
        ud::waitUntil([&] { return !::IsWindow(box); }, 10s);
        run.ended = e2e::answersNull(form, 5000);
    } else {
        e2e::RunHooks hooks;
        // The extraction's own error box comes before the image box: asked only at
        // the row's box.
        hooks.onBox = [&](const e2e::BoxSeen& seen, HWND box) {
            if (seen.text.find(r.text) != std::wstring::npos) {
                ask(box);
            }
        };
        hooks.isLast = [](const e2e::BoxSeen&) { return true; };
        e2e::runUpgrade(form, *program, run, hooks);
    }
    e2e::closeProgram(form, *program, run);
    const bool fileLeft = e2e::fileExists(qdx::e2e::kTemporaryImage);
    qdx::e2e::removeTemporaryImage();

    // Positive control: asked while that very box waited.
    const bool rightBox = boxText.find(r.text) != std::wstring::npos;
    EXPECT_TRUE(rightBox) << "asked at another box: " << ud::toUtf8(boxText);
    ASSERT_TRUE(answers.has_value()) << "no box to ask at";
    EXPECT_GE(answers->windows, 2);
    EXPECT_EQ(answers->refused, 0) << "refused while a box waits";
    EXPECT_EQ(answers->unanswered, 0);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    // The row's own read-only copy is the only file that may stay.
    const bool ownFile = r.box == WaitingBox::imageNotPrepared;
    EXPECT_TRUE(!fileLeft || ownFile);

    RowFigures row;
    row.row = std::string("session end at ") + r.name + " box";
    row.observed =
        std::to_string(answers->refused) + "/" + std::to_string(answers->windows) + " refused";
    row.label5 = run.window.read ? narrow(run.window.label5) : "-";
    row.flash = "-";
    row.traffic = std::to_string(hostWrites(simulator).size()) + " host writes";
    row.window = run.window.read ? narrow(run.window.label14) : "-";
    row.expectationsMet =
        rightBox && answers->windows >= 2 && answers->refused == 0 && answers->unanswered == 0;
    row.temporaryFilesLeft = fileLeft && !ownFile ? 1 : 0;
    row.crashesOrHangs = run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, SessionEndAtBox, ::testing::ValuesIn(BoxRows),
                         [](const auto& info) { return std::string(info.param.testName); });

// A log-off while the success box waits: the session may end, and once Windows has
// told the program so, the image file is gone, before the process is ended.
TEST_F(SessionEndTest, SessionEndedAtTheSuccessBoxLeavesNoImageFile) {
    MatrixSection table("8d-session-ended-at-success-box");
    std::optional<QueryAnswers> answers;
    bool fileWhileOpen = false, fileAfterEnd = true;
    std::vector<e2e::TrafficLine> writes;
    e2e::RunOutcome run;
    {
        e2e::SimulatorOptions options;
        options.name = L"fm-session-ended-box";
        startProgram(options);
        ASSERT_NE(window, nullptr);
        const DWORD pid = program->pid();
        e2e::RunHooks hooks;
        hooks.onBox = [&](const e2e::BoxSeen& box, HWND) {
            if (box.kind != e2e::BoxKind::success || answers) {
                return;
            }
            fileWhileOpen = e2e::fileExists(qdx::e2e::kTemporaryImage);
            answers = askToEndSession(pid);
            endSession(pid);
            fileAfterEnd = e2e::fileExists(qdx::e2e::kTemporaryImage);
        };
        e2e::runUpgrade(window, *program, run, hooks);
        e2e::closeProgram(window, *program, run);
        writes = hostWrites(*sim);
        program.reset();
        sim.reset();
    }
    qdx::e2e::removeTemporaryImage();

    ASSERT_TRUE(answers.has_value()) << "no success box: " << boxesText(run);
    // Positive control: the run's file was there while the box waited.
    EXPECT_TRUE(fileWhileOpen);
    EXPECT_GE(answers->windows, 2);
    EXPECT_EQ(answers->refused, 0) << "the session end was refused at the success box";
    EXPECT_FALSE(fileAfterEnd) << "C:\\upgrade.tmp still there once WM_ENDSESSION returned";

    RowFigures row;
    row.row = "session ended at the success box";
    row.observed = boxesText(run) + ", " + std::to_string(answers->refused) + "/" +
                   std::to_string(answers->windows) + " refused";
    row.label5 = run.window.read ? narrow(run.window.label5) : "-";
    row.flash = "-";
    row.traffic = std::to_string(writes.size()) + " host writes";
    row.window = run.window.read ? narrow(run.window.label14) : "-";
    row.expectationsMet = fileWhileOpen && answers->refused == 0;
    row.temporaryFilesLeft = fileAfterEnd ? 1 : 0;
    row.crashesOrHangs = run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

// Windows ends the session anyway (after another program agreed for it, or a forced
// log-off): nothing may be claimed as success, and the file the run wrote goes.
TEST_F(SessionEndTest, SessionEndedDuringProgrammingEndsTheProcessWithoutSuccess) {
    MatrixSection table("8b-session-ended");
    auto sentIn = std::make_shared<std::wstring>();
    std::vector<e2e::TrafficLine> writes;
    const e2e::RunOutcome run =
        upgrade(L"fm-session-ended", writes, [&](HWND form, DWORD) -> e2e::Tick {
            return [form, sentIn] {
                if (sentIn->empty() &&
                    e2e::controlTextNow(form, qdx::form1::Label5Id) == qdx::e2e::kProgramPhase) {
                    *sentIn = qdx::e2e::kProgramPhase;
                    // No answer comes back: the process ends inside the handler.
                    DWORD_PTR ignored = 0;
                    ::SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                          SMTO_ABORTIFHUNG, 10000, &ignored);
                }
            };
        });
    // Positive control: it was sent while the adaptor was being programmed.
    EXPECT_EQ(*sentIn, qdx::e2e::kProgramPhase) << "programming was never seen";
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.count(e2e::BoxKind::success), 0) << boxesText(run);
    EXPECT_TRUE(run.boxes.empty()) << boxesText(run);
    ASSERT_TRUE(run.exitCode.has_value()) << "the process did not end";
    EXPECT_NE(*run.exitCode, 0u);
    EXPECT_FALSE(run.temporaryFileAfter);

    RowFigures row;
    row.row = "session ended (WM_ENDSESSION TRUE) during programming";
    row.observed = boxesText(run) + ", ended with " + std::to_string(*run.exitCode);
    row.label5 = narrow(*sentIn);
    row.flash = "-";
    row.traffic = std::to_string(writes.size()) + " host writes";
    row.window = "ended";
    row.expectationsMet =
        *sentIn == qdx::e2e::kProgramPhase && run.boxes.empty() && *run.exitCode != 0;
    row.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    row.crashesOrHangs = 0;
    table.add(row);
}

// Windows ends the session while the adaptor's other applications are asked to
// close: the sibling, inside its WM_CLOSE, has every window of the program asked and
// told, as a log-off does, then closes. Windows may end the process at any moment
// after that, so nothing more may reach the adaptor, and no image file may stay.
TEST_F(SessionEndTest, SessionEndedWhileTheSiblingsCloseWritesNothing) {
    MatrixSection table("8e-session-ended-while-siblings-close");
    e2e::SimulatorOptions options;
    options.name = L"fm-session-siblings";
    startProgram(options);
    ASSERT_NE(window, nullptr);
    e2e::Simulator& simulator = *sim;
    const HWND form = window;
    const DWORD pid = program->pid();

    std::optional<QueryAnswers> answers;
    std::size_t writesAtEnd = 0;
    std::optional<qdx::e2e::SiblingWindow> sibling;
    sibling.emplace(qdx::e2e::kSiblingTitles[4], qdx::e2e::SiblingAnswer::closes, [&] {
        answers = askToEndSession(pid);
        writesAtEnd = hostWrites(simulator).size();
        endSession(pid);
    });
    e2e::RunOutcome run;
    e2e::runUpgrade(form, *program, run);
    const std::optional<DWORD> exitCode = program->wait(5s);
    const int closesAsked = sibling->closesAsked();
    sibling.reset(); // its thread has finished with what it noted
    if (!exitCode) {
        e2e::closeProgram(form, *program, run);
    }
    const bool fileLeft = e2e::fileExists(qdx::e2e::kTemporaryImage);
    qdx::e2e::removeTemporaryImage();

    const std::vector<e2e::TrafficLine> writes = hostWrites(simulator);
    const int sessionPackets = e2e::sessionPacketsSent(simulator);
    // Positive control: the session end came from inside the sibling's close, and
    // every window of the program agreed to it.
    EXPECT_EQ(closesAsked, 1);
    ASSERT_TRUE(answers.has_value()) << "the sibling was never asked to close";
    EXPECT_GE(answers->windows, 2);
    EXPECT_EQ(answers->refused, 0);
    EXPECT_EQ(sessionPackets, 0) << writes.size() - writesAtEnd
                                 << " host writes after the session ended";
    EXPECT_FALSE(fileLeft) << "C:\\upgrade.tmp left behind";
    EXPECT_EQ(run.count(e2e::BoxKind::success), 0) << boxesText(run);
    EXPECT_TRUE(run.boxes.empty()) << boxesText(run);
    EXPECT_TRUE(exitCode.has_value()) << "the process did not end with the session";

    RowFigures row;
    row.row = "session ended while the siblings close";
    row.observed = boxesText(run) + ", " +
                   (exitCode ? "ended with " + std::to_string(*exitCode) : "still running");
    row.label5 = "-";
    row.flash = "-";
    row.traffic = std::to_string(sessionPackets) + " session packets";
    row.window = exitCode ? "ended" : "open";
    row.expectationsMet =
        answers->refused == 0 && sessionPackets == 0 && run.boxes.empty() && exitCode.has_value();
    row.temporaryFilesLeft = fileLeft ? 1 : 0;
    row.crashesOrHangs = 0;
    table.add(row);
}

// The answer given to the confirmation once the close request has been handled.
class CloseWhileConfirming : public SessionEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(CloseWhileConfirming, CancelsTheUpgrade) {
    const int answer = GetParam();
    MatrixSection table(std::string("9-close-while-confirming-") +
                        (answer == IDOK ? "ok" : "cancel"));
    e2e::SimulatorOptions options;
    options.name = L"fm-close-confirming";
    startProgram(options);
    ASSERT_NE(window, nullptr);
    e2e::Simulator& simulator = *sim;
    const HWND form = window;
    ASSERT_TRUE(ud::clickButton(form, qdx::form1::BitBtn3Id));
    const HWND confirm = ud::waitForMessageBox(10s, std::nullopt, program->pid());
    ASSERT_NE(confirm, nullptr);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    // Positive control: the request was handled while the box stayed open (the
    // window answers a message sent after it).
    DWORD_PTR ignored = 0;
    ASSERT_NE(::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored), 0);
    EXPECT_TRUE(::IsWindow(confirm));
    if (answer == IDOK) {
        ASSERT_TRUE(ud::pressOk(confirm));
    } else {
        ::PostMessageW(confirm, WM_COMMAND, IDCANCEL, 0);
    }
    const std::optional<DWORD> exitCode = program->wait(15s);
    EXPECT_EQ(exitCode, std::optional<DWORD>(0)) << "the program did not end";
    if (!exitCode) {
        program->process().kill();
    }
    const int sessionPackets = e2e::sessionPacketsSent(simulator);
    EXPECT_EQ(sessionPackets, 0) << "packets other than the version query were sent";
    const bool fileLeft = e2e::fileExists(qdx::e2e::kTemporaryImage);
    EXPECT_FALSE(fileLeft);

    RowFigures row;
    row.row = std::string("WM_CLOSE while confirming, then ") + (answer == IDOK ? "OK" : "Cancel");
    row.observed = exitCode ? "ended with " + std::to_string(*exitCode) : "still running";
    row.label5 = "-";
    row.flash = "-";
    row.traffic = std::to_string(sessionPackets) + " session packets";
    row.window = "closed";
    row.expectationsMet = exitCode == std::optional<DWORD>(0) && sessionPackets == 0;
    row.temporaryFilesLeft = fileLeft ? 1 : 0;
    row.crashesOrHangs = exitCode ? 0 : 1;
    table.add(row);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, CloseWhileConfirming, ::testing::Values(IDOK, IDCANCEL),
                         [](const auto& info) {
                             return std::string(info.param == IDOK ? "ThenOk" : "ThenCancel");
                         });

} // namespace
} // namespace qdx::e2e::fault_matrix
