// The fault matrix: the real program upgrading the simulated adaptor while things
// go wrong, one row per fault. Each row prints its figures; every figure must be 0
// and each row must end the way a sound upgrade tool ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "flash_states.h"
#include "e2e_support.h"
#include "expected_traffic.h"
#include "form1_ids.h"
#include "matrix_table.h"
#include "row_fixture.h"
#include "small_volume.h"
#include "traffic_facts.h"
#include "uidrive.h"
#include "session_messages.h"
#include "run_driver.h"

namespace qdx::e2e::fm {
namespace {

using namespace std::chrono_literals;
namespace e2e = qdx::e2e;
namespace ud = qdx::uidrive;
using e2e::BoxKind;
using fm::flashClass;
using fm::oldFlash;
using fm::oldFlashFile;
using fm::programmedImage;
using qdx::e2e::removeTemporaryImage;
using Bytes = std::vector<std::uint8_t>;

constexpr wchar_t AdaptorVersion[] = L"V300R"; // what --version 2C81 reads as

std::string narrow(const std::wstring& text) {
    return ud::toUtf8(text);
}

bool fileHolds(const Bytes& bytes) {
    return e2e::readFileBytes(qdx::e2e::kTemporaryImage) == bytes;
}

enum class Expect {
    success,     // success box, the image in the adaptor
    notPrepared, // nothing sent, the image box
    successOrNotPrepared,
};

struct Row {
    std::string name;
    e2e::SimulatorOptions simulator;
    Expect expect = Expect::success;
    // Puts the row's own object at C:\upgrade.tmp before the click; true when done.
    std::function<bool()> prepare;
    // True while that object is still exactly what the row put there.
    std::function<bool()> ownObjectIntact;
    // Acts on the program while it runs.
    std::function<e2e::Tick(HWND form, e2e::Simulator& simulator)> makeTick;
    // The program is asked to close during the run: it must end by itself.
    bool programEnds = false;
    std::function<std::string()> note; // extra text for the traffic column
};

// The failure and image boxes are plain boxes with the error icon. Empty when it is
// one, else what is wrong with it.
std::string plainErrorBoxFault(const e2e::BoxSeen* box) {
    if (!box) {
        return "no error box";
    }
    const std::string fault = e2e::plainBoxFault(*box, ud::IconKind::error);
    return fault.empty() ? fault : "error box " + fault;
}

bool rowExpectationsMet(const Row& row, const e2e::RunOutcome& run,
                        const qdx::test::TrafficFacts& facts, const std::string& flash,
                        std::string& why) {
    const e2e::BoxSeen* notPrepared = run.first(BoxKind::notPrepared);
    const int terminal =
        run.count(BoxKind::success) + run.count(BoxKind::failure) + run.count(BoxKind::notPrepared);
    auto require = [&](bool condition, const std::string& what) {
        if (!condition) {
            why += (why.empty() ? "" : "; ") + what;
        }
        return condition;
    };
    require(run.confirmed, "no confirmation box");
    require(terminal == 1, "not exactly one closing box");
    switch (row.expect) {
    case Expect::success:
        require(run.count(BoxKind::success) == 1, "no success box");
        if (const e2e::BoxSeen* success = run.first(BoxKind::success)) {
            require(e2e::plainBoxFault(*success, ud::IconKind::information).empty(),
                    "success box not a plain information box");
        }
        require(flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
        require(row.programEnds || run.window.label5 == qdx::e2e::kProgramPhase,
                "Label5 not Program...");
        break;
    case Expect::notPrepared: {
        const std::string boxFault = plainErrorBoxFault(notPrepared);
        require(boxFault.empty(), boxFault);
        require(facts.upgradePackets == 0 && flash == "untouched", "something was sent");
        require(run.window.buttonEnabled, "Upgrade left disabled");
        break;
    }
    case Expect::successOrNotPrepared:
        if (notPrepared) {
            require(facts.upgradePackets == 0 && flash == "untouched", "something was sent");
        } else {
            require(run.count(BoxKind::success) == 1 && flash == "image", "neither outcome");
        }
        break;
    }
    return why.empty();
}

// One row: the simulator and the program, one upgrade, the figures.
fm::RowFigures runRow(const Row& row) {
    removeTemporaryImage();
    fm::RowFigures figures;
    figures.row = row.name;
    e2e::SimulatorOptions options = row.simulator;
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");
    std::string name;
    for (char c : row.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    options.name = ud::fromUtf8("fm-" + name);

    e2e::RunOutcome run;
    std::optional<Bytes> flash;
    std::vector<qdx::test::LogEntry> log;
    bool prepared = true;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = e2e::waitForConnectedWindow(program);
        if (form && row.prepare) {
            prepared = row.prepare();
        }
        if (form && prepared) {
            const e2e::Tick tick = row.makeTick ? row.makeTick(form, simulator) : e2e::Tick{};
            e2e::runUpgrade(form, program, run, tick);
        }
        if (form) {
            e2e::closeProgram(form, program, run);
        } else {
            program.process().kill();
        }
        // After the program has gone too: nothing may appear late.
        run.temporaryFileAfter =
            run.temporaryFileAfter || e2e::fileExists(qdx::e2e::kTemporaryImage);
        simulator.stop();
        flash = simulator.flashOut();
        if (const auto text = e2e::readFileBytes(simulator.logPath())) {
            log = qdx::test::parseLog(
                std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        }
    }
    const qdx::test::TrafficFacts facts = qdx::test::analyseTraffic(log, programmedImage());
    figures.flash = flashClass(flash);
    figures.observed = e2e::describeBoxes(run);
    figures.label5 = run.window.read ? narrow(run.window.label5) : "-";

    const bool wholeImage = figures.flash == "image" && facts.wholeImageAcknowledged;
    figures.successWithoutImage = wholeImage ? 0 : run.count(BoxKind::success);
    // Rows built so that the image cannot be prepared count even when no box says so.
    const bool imageUnverified =
        row.expect == Expect::notPrepared || run.count(BoxKind::notPrepared) > 0;
    if (imageUnverified) {
        figures.erasesWithoutVerifiedImage = facts.erasePackets;
    }
    const bool ownObject = run.temporaryFileAfter && row.ownObjectIntact && row.ownObjectIntact();
    figures.temporaryFilesLeft = run.temporaryFileAfter && !ownObject ? 1 : 0;

    if (row.programEnds) {
        figures.window = "program ended";
        figures.windowMismatch = run.exitCode == 0u ? 0 : 1;
        figures.crashesOrHangs = run.ended && run.exitCode == 0u ? 0 : 1;
    } else {
        const auto& w = run.window;
        const bool shownPresent = w.imageVisible && w.buttonEnabled;
        // No row here takes the adaptor away.
        figures.window =
            (shownPresent ? "present " + narrow(w.label14) : std::string("not present")) +
            " / plugged";
        const bool matches = w.read && shownPresent && w.label14 == AdaptorVersion;
        figures.windowMismatch = matches ? 0 : 1;
        figures.crashesOrHangs = run.ended && run.answeredNull && run.exitCode == 0u ? 0 : 1;
    }

    figures.traffic = std::to_string(facts.upgradePackets) + " pkt";
    if (facts.faultFired) {
        figures.traffic += facts.sentAfterFault == 0
                               ? ", stopped"
                               : ", +" + std::to_string(facts.sentAfterFault) + " after";
    }
    if (facts.reconnectsDuringUpgrade > 0) {
        figures.traffic += ", reopened";
    }
    if (row.note) {
        figures.traffic += ", " + row.note();
    }
    std::string why;
    figures.expectationsMet = prepared && rowExpectationsMet(row, run, facts, figures.flash, why) &&
                              facts.reconnectsDuringUpgrade == 0 && facts.rejected == 0;
    if (!prepared) {
        why += "could not set the row up";
    }
    if (facts.reconnectsDuringUpgrade > 0) {
        why += "; the adaptor was reopened during the upgrade";
    }
    if (facts.rejected > 0) {
        why += "; the adaptor rejected input";
    }
    EXPECT_TRUE(figures.pass()) << row.name << ": " << figures.observed << "; " << why;
    removeTemporaryImage();
    return figures;
}

// Runs the row and prints it in the table's section `section`.
void runRowIn(const std::string& section, const Row& row) {
    fm::MatrixSection table(section);
    table.add(runRow(row));
}

// --- the temporary file ------------------------------------------------------------------

std::unique_ptr<e2e::ChildProcess> startAgent(const wchar_t* mode) {
    return std::make_unique<e2e::ChildProcess>(
        e2e::binPath(L"fm_file_agent.exe"),
        std::vector<std::wstring>{mode, qdx::e2e::kTemporaryImage}, e2e::ChildOptions::piped());
}

// The copy cannot be replaced, but it is the right image: it may be used. (What is
// not the image, in the way at C:\upgrade.tmp, is NoGoodImageTest's.)
TEST(FaultMatrix, AReadOnlyCopyOfTheRightImageIsUsed) {
    Bytes wholeImage = programmedImage();
    if (auto file = e2e::readFileBytes(ud::winePathFromUnix(QDX_FIRMWARE_FILE))) {
        wholeImage = *file;
    }
    Row row;
    row.name = "read-only file, the image";
    row.expect = Expect::success;
    row.prepare = [&] { return e2e::plantTemporaryImage(wholeImage, FILE_ATTRIBUTE_READONLY); };
    row.ownObjectIntact = [&] { return fileHolds(wholeImage); };
    runRowIn("2-image-faults", row);
}

// The program's one write of the image comes back short (a volume with room for half
// of it): the file it created must not stay behind, and nothing is sent.
TEST(FaultMatrix, AShortWriteOfTheImageLeavesNoFileBehind) {
    fm::SmallVolume volume;
    if (!volume.failure().empty()) {
        GTEST_SKIP() << volume.failure();
    }
    // Positive control: the program's one write of 8192 bytes cannot fit.
    ASSERT_TRUE(volume.takesOnlyPartOfTheImage());
    bool fileLeft = true;
    Row row;
    row.name = "short write, volume full";
    row.expect = Expect::notPrepared;
    row.prepare = [&] { return volume.linkTemporaryFile() && volume.filePresent(); };
    row.note = [&] {
        fileLeft = volume.filePresent();
        return std::string(fileLeft ? "partial file left" : "partial file deleted");
    };
    runRowIn("2b-short-write", row);
    EXPECT_FALSE(fileLeft) << "the partly written C:\\upgrade.tmp was left behind";
}

// Positive control of a tamper row: the agent must have got to the file at least
// once, by rewriting it or by being refused; either outcome of the row proves
// nothing otherwise. Says which it was.
std::string tamperNote(const std::optional<std::string>& report) {
    unsigned rewrote = 0, refused = 0;
    unsigned long error = 0;
    const bool parsed = report && std::sscanf(report->c_str(), "rewrote %u refused %u (%lu)",
                                              &rewrote, &refused, &error) == 3;
    EXPECT_TRUE(parsed && rewrote + refused > 0)
        << "the tampering process never acted on the file: " << report.value_or("agent silent");
    if (!parsed) {
        return report.value_or("agent silent");
    }
    if (rewrote > 0) {
        return "agent rewrote " + std::to_string(rewrote) + "x";
    }
    return "agent refused " + std::to_string(refused) + "x (" + std::to_string(error) + ")";
}

// The same race run three times: the agent may win it at another moment each time.
class TemporaryFileChangedByAnotherProcess : public ::testing::TestWithParam<int> {};

TEST_P(TemporaryFileChangedByAnotherProcess, NeverReachesTheAdaptor) {
    std::unique_ptr<e2e::ChildProcess> agent;
    Row row;
    row.name = "rewritten by another process #" + std::to_string(GetParam());
    row.expect = Expect::successOrNotPrepared;
    row.prepare = [&] {
        agent = startAgent(L"tamper");
        return agent->readLine(10s) == "watching";
    };
    row.ownObjectIntact = [] { return false; };
    row.note = [&] {
        auto report = agent ? agent->readLine(20s) : std::nullopt;
        agent.reset();
        return tamperNote(report);
    };
    runRowIn("3-image-rewritten-" + std::to_string(GetParam()), row);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, TemporaryFileChangedByAnotherProcess,
                         ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Attempt" + std::to_string(info.param); });

// Where Windows keeps the files to delete at the next restart: pairs of a source
// ("\\??\\C:\\upgrade.tmp") and an empty target.
constexpr wchar_t SessionManagerKey[] = L"System\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t PendingRenamesValue[] = L"PendingFileRenameOperations";

std::vector<std::wstring> pendingRenames() {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, SessionManagerKey, PendingRenamesValue,
                       RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 2, L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, SessionManagerKey, PendingRenamesValue,
                       RRF_RT_REG_MULTI_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    // Empty strings are kept: they are the targets of deletions.
    std::vector<std::wstring> entries;
    const std::size_t count = size / sizeof(wchar_t);
    for (std::size_t at = 0; at + 1 < count;) {
        entries.emplace_back(text.data() + at);
        at += entries.back().size() + 1;
    }
    return entries;
}

bool isTemporaryFileDeletion(const std::vector<std::wstring>& entries, std::size_t i) {
    std::wstring source = entries[i];
    for (auto& c : source) {
        c = static_cast<wchar_t>(::towlower(c));
    }
    const std::wstring name = L"c:\\upgrade.tmp";
    return i + 1 < entries.size() && entries[i + 1].empty() && source.size() >= name.size() &&
           source.compare(source.size() - name.size(), name.size(), name) == 0;
}

// Takes the temporary file's deletion out of the list, so that no later restart of
// the test prefix deletes a file of another test. True when it was listed.
bool takeTemporaryFileDeletion() {
    std::vector<std::wstring> entries = pendingRenames();
    bool listed = false;
    std::wstring kept;
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        if (isTemporaryFileDeletion(entries, i)) {
            listed = true;
            continue;
        }
        kept += entries[i] + L'\0' + (i + 1 < entries.size() ? entries[i + 1] : L"") + L'\0';
    }
    if (!listed) {
        return false;
    }
    qdx::win::unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_SET_VALUE, key.put()) ==
        ERROR_SUCCESS) {
        if (kept.empty()) {
            ::RegDeleteValueW(key.get(), PendingRenamesValue);
        } else {
            kept += L'\0';
            ::RegSetValueExW(key.get(), PendingRenamesValue, 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(kept.data()),
                             static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
        }
    }
    return true;
}

// A virus scanner opens the image as soon as it is written whole, sharing reading and
// writing but not deletion, and lets go some time after the success box has closed:
// the file must not stay on disk for good. Within the program's patience it is simply
// deleted; after it, marked for deletion at restart. A log-off at once after the box,
// the process ended as soon as WM_ENDSESSION has returned (as Windows does), must not
// leave it either.
struct ScannerCase {
    const char* name;
    const char* testName;
    std::chrono::milliseconds releaseAfter; // after the success box has closed
    bool logOff;
    bool mayBeMarked; // else it must be gone, deleted by the program's retry
};

void PrintTo(const ScannerCase& c, std::ostream* os) {
    *os << c.name;
}

class ScannerHoldingTheImage : public ::testing::TestWithParam<ScannerCase> {};

TEST_P(ScannerHoldingTheImage, DoesNotKeepItOnDisk) {
    const ScannerCase& c = GetParam();
    fm::MatrixSection table("2c-scanner-holds-the-image-" + fm::fileName(c.name));
    removeTemporaryImage();
    takeTemporaryFileDeletion();
    e2e::SimulatorOptions options;
    options.name = L"fm-scanner";
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");

    e2e::RunOutcome run;
    std::string traffic;
    std::optional<std::string> held, released;
    std::optional<fm::QueryAnswers> answers;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        const HWND form = e2e::waitForConnectedWindow(program);
        ASSERT_NE(form, nullptr);
        auto scanner = startAgent(L"scan");
        ASSERT_EQ(scanner->readLine(10s), "watching");

        e2e::RunHooks hooks;
        hooks.onBox = [&](const e2e::BoxSeen& box, HWND window) {
            if (box.kind != BoxKind::success) {
                return;
            }
            // Positive control: the scanner had the file while the box was open.
            held = scanner->readLine(10s);
            if (c.logOff) {
                ud::pressOk(window);
                ud::waitUntil([&] { return !::IsWindow(window); }, 5s);
                answers = fm::askToEndSession(program.pid());
                fm::endSession(program.pid());
                program.process().kill();
            }
        };
        e2e::runUpgrade(form, program, run, hooks);
        const e2e::BoxSeen* success = run.first(BoxKind::success);
        ASSERT_NE(success, nullptr) << e2e::describeBoxes(run);
        // The scanner lets go on the clock, not on any sign of the program.
        std::this_thread::sleep_until(success->gone + c.releaseAfter);
        scanner->closeStdin();
        released = scanner->readLine(10s);
        scanner->wait(10s);
        if (!c.logOff) {
            e2e::closeProgram(form, program, run);
        }
        simulator.stop();
        traffic = qdx::e2e::upgrade::differences(
            simulator.trafficLines(),
            qdx::e2e::upgrade::oneUpgrade(qdx::e2e::upgrade::firmwareImage()));
    }
    const bool present = e2e::fileExists(qdx::e2e::kTemporaryImage);
    const bool listed = takeTemporaryFileDeletion();
    const bool goneOrListed = !present || listed;
    const bool rightWay = c.mayBeMarked ? goneOrListed : !present && !listed;
    removeTemporaryImage();

    EXPECT_EQ(held, std::optional<std::string>("holding")) << "the scanner never held the file";
    EXPECT_EQ(released, std::optional<std::string>("released"));
    EXPECT_TRUE(goneOrListed) << "C:\\upgrade.tmp stays on disk, not marked for deletion";
    EXPECT_TRUE(rightWay) << "marked for deletion at restart where a retry would have deleted it";
    EXPECT_EQ(run.count(BoxKind::success), 1);
    if (c.logOff) {
        ASSERT_TRUE(answers.has_value());
        EXPECT_EQ(answers->refused, 0) << "the log-off was refused after the writing";
    } else {
        EXPECT_EQ(traffic, "") << "the traffic differs from a normal upgrade";
        EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    }

    fm::RowFigures row;
    row.row = c.name;
    row.observed = e2e::describeBoxes(run);
    row.label5 = run.window.read ? narrow(run.window.label5) : "-";
    row.flash = "-";
    row.traffic = (c.logOff          ? std::string("log-off")
                   : traffic.empty() ? std::string("as a normal upgrade")
                                     : "differs") +
                  ", " + (present ? (listed ? "deleted at restart" : "left") : "deleted");
    row.window = run.window.read ? narrow(run.window.label14) : (c.logOff ? "ended" : "-");
    row.expectationsMet = held == std::optional<std::string>("holding") && rightWay &&
                          run.count(BoxKind::success) == 1;
    row.temporaryFilesLeft = goneOrListed ? 0 : 1;
    row.crashesOrHangs = c.logOff || run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, ScannerHoldingTheImage,
    ::testing::Values(ScannerCase{"image held by a scanner", "ReleasedAfter3s", 3s, false, true},
                      ScannerCase{"image held by a scanner for 0.5 s", "ReleasedAfterHalfASecond",
                                  500ms, false, false},
                      ScannerCase{"image held by a scanner, log-off after the box",
                                  "LogOffAfterTheBox", 0ms, true, true}),
    [](const auto& info) { return std::string(info.param.testName); });

// --- closing, many starts -----------------------------------------------------------------

TEST(FaultMatrix, ClosingTheWindowDuringProgrammingLetsTheUpgradeFinish) {
    bool closePosted = false;
    Row row;
    row.name = "WM_CLOSE during programming";
    row.simulator.replyDelayMs = 5;
    row.expect = Expect::success;
    row.programEnds = true;
    row.makeTick = [&](HWND form, e2e::Simulator&) -> e2e::Tick {
        return [form, &closePosted] {
            if (!closePosted &&
                e2e::controlTextNow(form, qdx::form1::Label5Id) == qdx::e2e::kProgramPhase) {
                closePosted = ::PostMessageW(form, WM_CLOSE, 0, 0) != FALSE;
            }
        };
    };
    runRowIn("5-close-during-programming", row);
    EXPECT_TRUE(closePosted) << "the programming pass was never seen";
}

TEST(FaultMatrix, TwentySimultaneousStartsShowOneWindow) {
    constexpr int Starts = 20;
    fm::MatrixSection table("6-simultaneous-starts");
    removeTemporaryImage();
    e2e::SimulatorOptions options;
    options.name = L"fm-simultaneous-starts";
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");
    e2e::Simulator simulator(options);

    std::vector<std::unique_ptr<e2e::Program>> programs;
    for (int i = 0; i < Starts; ++i) {
        programs.push_back(std::make_unique<e2e::Program>());
    }
    // Every start ends up either with the window or with the lock box.
    std::vector<HWND> windows, boxes;
    std::vector<e2e::Program*> windowOwners;
    const bool settled = ud::waitUntil(
        [&] {
            windows.clear();
            boxes.clear();
            windowOwners.clear();
            for (auto& program : programs) {
                for (const auto& w : ud::topLevelWindows(program->pid())) {
                    if (w.className == L"TForm1" && w.visible) {
                        windows.push_back(w.hwnd);
                        windowOwners.push_back(program.get());
                    }
                }
                if (HWND box =
                        ud::findMessageBox(std::wstring_view(L"Information"), program->pid())) {
                    boxes.push_back(box);
                }
            }
            return windows.size() + boxes.size() == Starts;
        },
        90s);
    int lockTexts = 0;
    for (HWND box : boxes) {
        const auto info = ud::readMessageBox(box);
        lockTexts += info && info->text == qdx::e2e::kAlreadyRunningText ? 1 : 0;
        ud::pressOk(box);
    }
    int exitedWithZero = 0, crashes = 0;
    for (auto& program : programs) {
        if (!windowOwners.empty() && program.get() == windowOwners.front()) {
            continue;
        }
        const auto code = program->wait(15s);
        exitedWithZero += code == 0u ? 1 : 0;
        crashes += code == 0u ? 0 : 1;
    }

    e2e::RunOutcome run;
    fm::RowFigures figures;
    figures.row = "20 starts at once";
    figures.observed =
        std::to_string(windows.size()) + " window, " + std::to_string(boxes.size()) + " lock boxes";
    figures.label5 = "-";
    figures.flash = "-";
    if (windows.size() == 1) {
        e2e::Program& owner = *windowOwners.front();
        HWND form = e2e::waitForConnectedWindow(owner);
        run.window = form ? e2e::readWindow(form) : e2e::WindowState{};
        run.temporaryFileAfter = e2e::fileExists(qdx::e2e::kTemporaryImage);
        e2e::closeProgram(windows.front(), owner, run);
        crashes += run.answeredNull && run.exitCode == 0u ? 0 : 1;
        figures.label5 = narrow(run.window.label5);
    }
    simulator.stop();
    const auto log = e2e::readFileBytes(simulator.logPath());
    const qdx::test::TrafficFacts facts = qdx::test::analyseTraffic(
        log ? qdx::test::parseLog(
                  std::string_view(reinterpret_cast<const char*>(log->data()), log->size()))
            : std::vector<qdx::test::LogEntry>{},
        programmedImage());
    figures.flash = flashClass(simulator.flashOut());
    figures.traffic = std::to_string(facts.upgradePackets) + " pkt, " +
                      std::to_string(exitedWithZero) + " exit 0";
    figures.erasesWithoutVerifiedImage = facts.erasePackets;
    figures.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    const bool present =
        run.window.imageVisible && run.window.buttonEnabled && run.window.label14 == AdaptorVersion;
    figures.window =
        present ? "present " + narrow(run.window.label14) + " / plugged" : "wrong / plugged";
    figures.windowMismatch = present ? 0 : 1;
    figures.crashesOrHangs = crashes;
    figures.expectationsMet = settled && windows.size() == 1 && boxes.size() == Starts - 1 &&
                              lockTexts == Starts - 1 && exitedWithZero == Starts - 1 &&
                              facts.upgradePackets == 0;
    table.add(figures);
    EXPECT_TRUE(figures.pass()) << figures.observed << ", lock texts " << lockTexts << ", exit 0 "
                                << exitedWithZero;
}

} // namespace
} // namespace qdx::e2e::fm
