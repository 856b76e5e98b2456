// The e2e support library's own pieces that do not need a window.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "child_tracking.h"
#include "e2e_support.h"
#include "process_start.h"
#include "uidrive.h"

namespace qdx::e2e::tooling {
namespace {

using namespace std::chrono_literals;

// With --echo the fixture opens no window and answers each input line until it reads "exit N" or
// the input ends.
e2e::ChildProcess startEcho() {
    return e2e::ChildProcess(e2e::binPath(L"qdx_fixture_window.exe"), {L"--echo"},
                             e2e::ChildOptions::piped());
}

TEST(ChildProcessTest, PipesLinesBothWaysAndReportsTheExitCode) {
    auto child = startEcho();
    EXPECT_TRUE(child.running());
    // The filter speaks only when spoken to, so the read runs out its 200 ms and gives no line.
    EXPECT_EQ(child.readLine(200ms), std::nullopt) << "nothing was written yet";
    ASSERT_TRUE(child.writeLine("first"));
    ASSERT_TRUE(child.writeLine("中文 second"));
    EXPECT_EQ(child.readLine(10s), "echo: first");
    EXPECT_EQ(child.readLine(10s), "echo: 中文 second");
    // This line is not echoed; the filter returns the number as its exit code.
    ASSERT_TRUE(child.writeLine("exit 42"));
    EXPECT_EQ(child.wait(10s), 42u);
    EXPECT_EQ(child.exitCode(), 42u);
    EXPECT_FALSE(child.running());
    // The end of the output is noticed separately from the end of the process and may come a
    // little later, so it is polled for.
    EXPECT_TRUE(uidrive::waitUntil([&] { return child.outputEnded(); }, 5s));
    EXPECT_EQ(child.readLine(100ms), std::nullopt);
}

// A line keeps the time its reading thread received it, and one already waiting is
// returned without a wait: a test can time a child's event after the fact.
TEST(ChildProcessTest, ALineKeepsTheTimeItArrivedNotTheTimeItIsRead) {
    auto child = startEcho();
    ASSERT_TRUE(child.writeLine("first"));
    ASSERT_TRUE(child.writeLine("exit 0"));
    // Waiting for the exit first makes sure that the echo was written before the time is taken.
    ASSERT_EQ(child.wait(10s), 0u);
    const auto exited = std::chrono::steady_clock::now();
    ::Sleep(1000);
    // A timeout of zero returns only a line that is already there.
    const auto line = child.readTimedLine(0ms);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "echo: first");
    // The line is read about 1000 ms after the exit. A time taken at the read would lie past the
    // 500 ms allowed, while the time of arrival lies well within them.
    EXPECT_LT(line->arrived, exited + 500ms);
}

TEST(ChildProcessTest, EndOfInputEndsTheFilter) {
    auto child = startEcho();
    // At the end of its input the filter leaves its loop and returns 0.
    child.closeStdin();
    EXPECT_EQ(child.wait(10s), 0u);
}

TEST(ChildProcessTest, DestructionKillsARunningProcess) {
    win::unique_handle watch;
    {
        auto child = startEcho();
        // The second handle keeps the process object alive after the child object has gone, so its
        // state and exit code can still be asked for.
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), child.handle(), ::GetCurrentProcess(),
                                      watch.put(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                      FALSE, 0));
        EXPECT_EQ(child.wait(300ms), std::nullopt) << "the filter waits for input";
    }
    // With no time to wait, this holds only if the process had already ended when the destructor
    // returned.
    EXPECT_EQ(::WaitForSingleObject(watch.get(), 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(watch.get(), &code));
    // The filter returns 0 when its input merely ends, so 1 shows that it was killed.
    EXPECT_EQ(code, 1u);
}

// The name is wrapped on purpose: the tests are listed by the executable, not
// found by reading this file, so a wrapped name runs like any other.
// clang-format off
TEST(ChildTrackingTest,
     AProcessAFailedTestLeftRunningIsEndedAfterTheTestByItsIdAndNamed) {
    // clang-format on
    // As a test that ends without its clean-up would leave it: never destroyed here.
    auto* leaked = new e2e::ChildProcess(e2e::binPath(L"qdx_fixture_window.exe"), {});
    // Taken while the process runs, for the comparison with the reported text. Started without
    // --echo, the fixture shows its window and stays until something ends it.
    const DWORD pid = leaked->pid();
    ASSERT_TRUE(leaked->running());
    const auto ended = e2e::endTrackedChildren();
    EXPECT_FALSE(leaked->running());
    // Exactly one entry: children of earlier tests in this executable must have ended by now, or
    // they would be listed too.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find("qdx_fixture_window.exe (pid " + std::to_string(pid) + ")"),
              std::string::npos)
        << ended[0];
    // Nothing is ended twice, and what ended by itself is not reported.
    EXPECT_TRUE(e2e::endTrackedChildren().empty());
}

TEST(ChildProcessTest, FailsLoudlyForAMissingExecutable) {
    EXPECT_THROW(e2e::ChildProcess(e2e::binPath(L"no-such-program.exe"), {}), std::runtime_error);
}

TEST(ChildProcessTest, OnlyAProcessThatDiedInWinesSetUpIsStartedAgain) {
    // Each case plays a start that fails with the listed errors in turn and then succeeds. Only
    // ERROR_INTERNAL_ERROR leads to another attempt, and three attempts are the limit: the case
    // with four failures stops at 3 and leaves the last one unused.
    struct Case {
        const char* name;
        std::vector<DWORD> failures; // last errors of the failing attempts, in order
        bool started;
        size_t attempts;
    };
    const Case cases[] = {
        {"first attempt starts", {}, true, 1},
        {"two set-up deaths, then a start", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR}, true, 3},
        {"set-up dies every time",
         {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
         false,
         3},
        {"missing file is not retried", {ERROR_FILE_NOT_FOUND}, false, 1},
        {"set-up death, then access denied", {ERROR_INTERNAL_ERROR, ERROR_ACCESS_DENIED}, false, 2},
    };
    for (const auto& c : cases) {
        size_t attempts = 0;
        const bool started = test::startProcessRetrying([&] {
            // attempts is both the index of the next failure and the count of calls. With two
            // failures listed, calls one and two fail and the third succeeds, leaving it at 3.
            if (attempts < c.failures.size()) {
                ::SetLastError(c.failures[attempts++]);
                // The error has to be set before returning, as the last error is what tells a
                // set-up death from other failures.
                return false;
            }
            ++attempts;
            return true;
        });
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
    }
}

TEST(ChildProcessTest, QuotesArgumentsSoTheyComeBackWhole) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    };
    // An empty argument needs quotes or it would vanish from the line. Backslashes are doubled
    // only ahead of a quote, the closing one included: in the last case two backslashes before a
    // quote become four, and a fifth escapes the quote itself.
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    };
    for (const auto& c : cases) {
        const std::wstring quoted = e2e::quoteArgument(c.argument);
        EXPECT_EQ(quoted, c.quoted);
        int argc = 0;
        // The first word of a command line is parsed by rules of its own, so a program name goes
        // in front and the argument under test becomes argv[1].
        const std::wstring line = L"x.exe " + quoted;
        // The array and its strings are one block that must be released with LocalFree, so the
        // wrapper holds it.
        const win::unique_hlocal arguments(::CommandLineToArgvW(line.c_str(), &argc));
        auto* const argv = static_cast<LPWSTR*>(arguments.get());
        ASSERT_NE(argv, nullptr);
        // More than two would mean that the argument was split at a space.
        ASSERT_EQ(argc, 2);
        EXPECT_EQ(std::wstring(argv[1]), c.argument);
    }
}

TEST(PathsTest, MapUnixPathsToTheZDriveAndBack) {
    EXPECT_EQ(uidrive::winePathFromUnix("/a/b c/d.png"), L"Z:\\a\\b c\\d.png");
    EXPECT_EQ(uidrive::unixPathFromWindows(L"Z:\\tmp\\x.png"), "/tmp/x.png");
    const auto bin = e2e::binDir();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(bin.rfind(L"Z:\\", 0), 0u);
    EXPECT_TRUE(e2e::fileExists(e2e::binPath(L"qdx_fixture_window.exe"))) << uidrive::toUtf8(bin);
    EXPECT_FALSE(e2e::fileExists(e2e::binPath(L"no-such-program.exe")));
    EXPECT_TRUE(e2e::fileExists(e2e::outDir()));
    const auto drive = e2e::prefixPath(L"C:\\upgrade.tmp");
    EXPECT_EQ(drive.windows, L"C:\\upgrade.tmp");
    ASSERT_TRUE(drive.unix.has_value());
    EXPECT_NE(drive.unix->find("/wine-harness/prefix/"), std::string::npos) << *drive.unix;
    EXPECT_TRUE(drive.unix->ends_with("/upgrade.tmp")) << *drive.unix;
}

TEST(TrafficLogTest, TakesOnlyTheWireLinesInOrder) {
    const std::string log = "# qdxsim traffic log 1\n"
                            "* opened 1\n"
                            "> 9C A5 00 00 00 00 01 00 00 00\n"
                            "< 06 9c A5\r\n"
                            "! short packet\n"
                            ">\n"
                            "* closed 1\n"
                            "< FF";
    // Lines starting with "#", "*" or "!" are left out. Lower-case digits and a CR before the line
    // break are accepted, and a bare ">" is a packet without bytes. The last line counts although
    // it has no line break: dropping an unfinished line is done in Simulator::trafficLines(), not
    // in the parser.
    const auto lines = e2e::parseTrafficLog(log);
    const std::vector<e2e::TrafficLine> expected{
        {'>', {0x9C, 0xA5, 0, 0, 0, 0, 1, 0, 0, 0}},
        {'<', {0x06, 0x9C, 0xA5}},
        {'>', {}},
        {'<', {0xFF}},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(e2e::parseTrafficLog("# qdxsim traffic log 1\n* plug\n").empty());
}

TEST(TrafficLogTest, RejectsMalformedBytes) {
    // In turn: a byte of one digit, two bytes without a space, digits that are not hexadecimal, no
    // space after the direction sign, and a comma between bytes.
    for (const char* bad : {"> 9C A\n", "> 9CA5\n", "> GG\n", ">9C\n", "< 9C, A5\n"}) {
        EXPECT_THROW(e2e::parseTrafficLog(bad), std::runtime_error) << bad;
    }
}

} // namespace
} // namespace qdx::e2e::tooling
