// The fault matrix's scanner rows: a virus scanner holds the image after the success
// box, and the file must still not stay on disk for good.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "expected_traffic.h"
#include "flash_states.h"
#include "matrix_table.h"
#include "row_fixture.h"
#include "run_driver.h"
#include "session_messages.h"
#include "uidrive.h"
#include "unique_any.h"
#include "upgrade_row.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;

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

class ScannerHoldingTheImage : public RowTest, public ::testing::WithParamInterface<ScannerCase> {};

TEST_P(ScannerHoldingTheImage, DoesNotKeepItOnDisk) {
    const ScannerCase& c = GetParam();
    MatrixSection table("2c-scanner-holds-the-image-" + fileName(c.name));
    removeTemporaryImage();
    takeTemporaryFileDeletion();
    options.name = L"fm-scanner";
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");

    e2e::RunOutcome& run = watch;
    std::string traffic;
    std::optional<std::string> held, released;
    std::optional<QueryAnswers> answers;
    {
        startProgram(options);
        ASSERT_NE(window, nullptr);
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
                answers = askToEndSession(program->pid());
                endSession(program->pid());
                program->process().kill();
            }
        };
        // The scanner lets go on the clock, not on any sign of the program: while the
        // run still waits for the file, or after it.
        const auto letGo = [&] {
            scanner->closeStdin();
            released = scanner->readLine(10s);
        };
        hooks.tick = [&] {
            const e2e::BoxSeen* success = run.first(BoxKind::success);
            if (success && !released && Clock::now() >= success->gone + c.releaseAfter) {
                letGo();
            }
        };
        e2e::runUpgrade(window, *program, run, hooks);
        const e2e::BoxSeen* success = run.first(BoxKind::success);
        ASSERT_NE(success, nullptr) << e2e::describeBoxes(run);
        if (!released) {
            std::this_thread::sleep_until(success->gone + c.releaseAfter);
            letGo();
        }
        scanner->wait(10s);
        if (!c.logOff) {
            e2e::closeProgram(window, *program, run);
        }
        program.reset();
        sim->stop();
        traffic = qdx::e2e::upgrade::differences(
            sim->trafficLines(), qdx::e2e::upgrade::oneUpgrade(qdx::e2e::upgrade::firmwareImage()));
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

    figures.row = c.name;
    figures.observed = e2e::describeBoxes(run);
    figures.label5 = run.window.read ? ud::toUtf8(run.window.label5) : "-";
    figures.flash = "-";
    figures.traffic = (c.logOff          ? std::string("log-off")
                       : traffic.empty() ? std::string("as a normal upgrade")
                                         : "differs") +
                      ", " + (present ? (listed ? "deleted at restart" : "left") : "deleted");
    figures.window = run.window.read ? ud::toUtf8(run.window.label14) : (c.logOff ? "ended" : "-");
    figures.expectationsMet = held == std::optional<std::string>("holding") && rightWay &&
                              run.count(BoxKind::success) == 1;
    figures.temporaryFilesLeft = goneOrListed ? 0 : 1;
    figures.crashesOrHangs = c.logOff || run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(figures);
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, ScannerHoldingTheImage,
    ::testing::Values(ScannerCase{"image held by a scanner", "ReleasedAfter3s", 3s, false, true},
                      ScannerCase{"image held by a scanner for 0.5 s", "ReleasedAfterHalfASecond",
                                  500ms, false, false},
                      ScannerCase{"image held by a scanner, log-off after the box",
                                  "LogOffAfterTheBox", 0ms, true, true}),
    [](const auto& info) { return std::string(info.param.testName); });

} // namespace
} // namespace qdx::e2e::fault_matrix
