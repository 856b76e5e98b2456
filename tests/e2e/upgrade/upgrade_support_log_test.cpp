// The support log of real runs: what a failed run leaves (the page and bytes its
// box names), what a run killed mid-writing leaves, that a log folder that cannot
// be written changes nothing of a run, and that the newest ten logs are kept.
#include "upgrade_fixture.h"

#include <algorithm>
#include <optional>
#include <regex>

#include "sha256.h"
#include "support_logs.h"
#include "unique_any.h"

namespace qdx::e2e::upgrade {
namespace {

// The 5th page write of the programming pass: the 11 test sessions write 143.
constexpr char ShortReplyAtProgramPage5[] = "short@2055:148";

std::string narrow(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Every line whole, each starting with its UTC time; the lines without the time.
std::vector<std::string> parseLog(const std::string& whole) {
    static const std::regex Line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*)$)");
    std::vector<std::string> lines;
    EXPECT_TRUE(whole.ends_with("\r\n")) << "the last line is not whole";
    std::size_t at = 0;
    while (at < whole.size()) {
        const std::size_t end = whole.find("\r\n", at);
        const std::string line = whole.substr(at, end == std::string::npos ? end : end - at);
        std::smatch match;
        if (!std::regex_match(line, match, Line)) {
            ADD_FAILURE() << "not a log line: " << line;
            return lines;
        }
        lines.push_back(match[1]);
        if (end == std::string::npos) {
            break;
        }
        at = end + 2;
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, std::string_view text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class SupportLogTest : public UpgradeTest {
  protected:
    // A run that fails with a short reply at programming page 5, to its box's end;
    // the box's text.
    std::wstring failAtProgramPage5() {
        start(withFault(ShortReplyAtProgramPage5));
        if (::testing::Test::HasFatalFailure()) {
            return {};
        }
        confirm(IDOK);
        const HWND box = waitForBox(120s);
        if (box == nullptr) {
            ADD_FAILURE() << "no failure box";
            return {};
        }
        const uidrive::MessageBoxInfo info = readBox(box);
        expectPlainErrorBox(info);
        press(box, IDOK);
        return info.text;
    }
};

TEST_F(SupportLogTest, AFailedRunNamesThePageAndBytesOfItsBox) {
    const std::wstring box = failAtProgramPage5();
    ASSERT_FALSE(box.empty());
    const DWORD pid = program->pid();
    ASSERT_NO_FATAL_FAILURE(finish());

    const std::string boxText = narrow(box);
    std::smatch page;
    std::smatch bytes;
    ASSERT_TRUE(std::regex_search(boxText, page, std::regex(R"(page \d+ of 13)"))) << boxText;
    ASSERT_TRUE(std::regex_search(boxText, bytes, std::regex(R"(\d+ of \d+ bytes)"))) << boxText;
    EXPECT_EQ(page.str(), "page 5 of 13");

    const std::vector<std::string> lines = parseLog(supportLogOf(pid));
    ASSERT_FALSE(lines.empty()) << "no log for process " << pid;
    // The failed transfer's own line, apart from the box's text.
    const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("read failed:") && line.find(page.str()) != std::string::npos &&
               line.find(bytes.str()) != std::string::npos;
    });
    EXPECT_TRUE(named) << "no failure line names " << page.str() << " and " << bytes.str();
    EXPECT_TRUE(hasLine(lines, "programming pass stopped: 4 pages written, 2624 bytes moved"));

    const std::string sha = qdx::sha256Hex(std::span<const std::uint8_t>(image));
    EXPECT_TRUE(hasLine(lines, "image carried: " + std::to_string(image.size()) +
                                   " bytes, SHA-256 " + sha));
    EXPECT_TRUE(hasLine(lines, "box closed: OK"));
    EXPECT_TRUE(hasLine(lines, "image file deleted"));
    // How the run ended, once its box and its file were dealt with.
    const auto ended = std::find(lines.begin(), lines.end(), std::string(kRunEndedLine) + "failed");
    EXPECT_NE(ended, lines.end()) << "no line says the run failed";
    EXPECT_LT(std::find(lines.begin(), lines.end(), "image file deleted"), ended);
    EXPECT_EQ(lines.back(), "exit code 0");
}

// A run that closes the adaptor's other applications names each one it closed, in
// the order it closed them, before the first session.
TEST_F(SupportLogTest, ARunNamesEachSiblingItClosed) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(startSiblings());
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    ASSERT_NO_FATAL_FAILURE(expectSuccessfulRun());
    const DWORD pid = program->pid();
    ASSERT_NO_FATAL_FAILURE(finish());

    const std::vector<std::string> lines = parseLog(supportLogOf(pid));
    ASSERT_FALSE(lines.empty()) << "no log for process " << pid;
    std::vector<std::string> closed;
    for (const std::string& line : lines) {
        if (line.starts_with("sibling application")) {
            closed.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const wchar_t* title : kSiblingTitles) {
        expected.push_back("sibling application closed: " + narrow(title));
    }
    EXPECT_EQ(closed, expected);
    const auto firstClosed = std::find(lines.begin(), lines.end(), expected.front());
    const auto firstSession = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("session "); });
    EXPECT_LT(firstClosed, firstSession) << "a sibling closed after the first session";
    EXPECT_TRUE(hasLine(lines, std::string(kRunEndedLine) + "succeeded"));
}

TEST_F(SupportLogTest, ARunKilledWhileWritingLeavesALogToItsLastLine) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(confirm(IDOK));
    const DWORD pid = program->pid();
    // Read while the program writes it: killed once the programming has begun.
    ASSERT_TRUE(uidrive::waitUntil(
        [&] { return supportLogOf(pid).find("programming pass begins") != std::string::npos; },
        120s));
    program->process().kill();

    const std::vector<std::string> lines = parseLog(supportLogOf(pid));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(hasLine(lines, "erase pass ends: 13 pages erased, 182 bytes moved"));
    EXPECT_TRUE(hasLine(lines, "programming pass begins in session 12"));
    EXPECT_FALSE(hasLine(lines, "exit code 0"));
}

// Moves the log folder aside for a test, and puts it back afterwards with what the
// test left there gone.
class LogFolderAside {
  public:
    LogFolderAside() : aside_(supportLogFolder() + L".aside") {
        moved_ = ::MoveFileW(supportLogFolder().c_str(), aside_.c_str()) != FALSE;
    }
    ~LogFolderAside() {
        ::SetFileAttributesW(supportLogFolder().c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(supportLogFolder().c_str())) {
            removeLogFolder(supportLogFolder());
        }
        if (moved_) {
            ::MoveFileW(aside_.c_str(), supportLogFolder().c_str());
        }
    }
    LogFolderAside(const LogFolderAside&) = delete;
    LogFolderAside& operator=(const LogFolderAside&) = delete;

    // A read-only file where the folder goes: no log can be made.
    bool block() const {
        const qdx::win::unique_hfile file(::CreateFileW(supportLogFolder().c_str(), GENERIC_WRITE,
                                                        0, nullptr, CREATE_NEW,
                                                        FILE_ATTRIBUTE_READONLY, nullptr));
        return static_cast<bool>(file);
    }

  private:
    std::wstring aside_;
    bool moved_ = false;
};

TEST_F(SupportLogTest, WithoutALogFolderARunGoesAsWithOne) {
    const std::wstring boxWithLog = failAtProgramPage5();
    ASSERT_FALSE(boxWithLog.empty());
    // All of it, the version read after the box included: once the program has ended.
    ASSERT_NO_FATAL_FAILURE(finish()); // exit code 0
    const std::vector<TrafficLine> trafficWithLog = traffic();

    LogFolderAside aside;
    ASSERT_TRUE(aside.block()) << "could not put a file where the log folder goes";
    const std::wstring boxWithout = failAtProgramPage5();
    EXPECT_EQ(boxWithout, boxWithLog);
    ASSERT_NO_FATAL_FAILURE(finish()); // exit code 0
    const std::vector<TrafficLine> trafficWithout = traffic();
    ASSERT_EQ(trafficWithout.size(), trafficWithLog.size());
    for (std::size_t i = 0; i < trafficWithLog.size(); ++i) {
        EXPECT_EQ(trafficWithout[i].direction, trafficWithLog[i].direction) << "line " << i;
        EXPECT_EQ(trafficWithout[i].bytes, trafficWithLog[i].bytes) << "line " << i;
    }
    const DWORD attributes = ::GetFileAttributesW(supportLogFolder().c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

// Sets a variable of this process's environment, which the program inherits, and
// puts the old value back.
class VariableSet {
  public:
    VariableSet(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t old[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableW(name, old, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            old_ = old;
        }
        set_ = ::SetEnvironmentVariableW(name, value.c_str()) != FALSE;
    }
    ~VariableSet() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    VariableSet(const VariableSet&) = delete;
    VariableSet& operator=(const VariableSet&) = delete;
    bool set() const { return set_; }

  private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
    bool set_ = false;
};

// The log goes where Windows keeps the user's local application data, whatever the
// environment the program was started with says: a variable cannot send it elsewhere.
TEST_F(SupportLogTest, TheLogFollowsTheKnownFolderNotTheEnvironment) {
    const std::wstring decoy =
        localAppData() + L"\\decoy-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(decoy.c_str(), nullptr));
    const std::wstring decoyLogs = decoy + L"\\" + kApplicationTitle;
    DWORD pid = 0;
    {
        const VariableSet redirected(L"LOCALAPPDATA", decoy);
        ASSERT_TRUE(redirected.set());
        // Positive control: the program starts with the decoy in its environment.
        ASSERT_EQ(localAppData(), decoy);
        ASSERT_NO_FATAL_FAILURE(start({}));
        pid = program->pid();
        ASSERT_NO_FATAL_FAILURE(finish());
    }
    const bool decoyUsed = ::GetFileAttributesW(decoyLogs.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::vector<std::string> lines = parseLog(supportLogOf(pid));
    if (decoyUsed) {
        removeLogFolder(decoyLogs);
    }
    ::RemoveDirectoryW(decoy.c_str());
    EXPECT_FALSE(decoyUsed) << "the log went to the folder the environment named";
    ASSERT_FALSE(lines.empty()) << "no log for process " << pid << " in the known folder";
    EXPECT_EQ(lines.back(), "exit code 0");
}

TEST_F(SupportLogTest, TheNewestTenAreKept) {
    LogFolderAside aside;
    ASSERT_TRUE(::CreateDirectoryW(supportLogFolder().c_str(), nullptr));
    std::vector<std::wstring> old;
    for (int day = 1; day <= 12; ++day) {
        wchar_t name[64];
        std::swprintf(name, 64, L"upgrade-200001%02d-000000-000-p1.log", day);
        old.emplace_back(name);
    }
    old.emplace_back(L"notes.txt");
    for (const std::wstring& name : old) {
        const qdx::win::unique_hfile file(::CreateFileW((supportLogFolder() + L"\\" + name).c_str(),
                                                        GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
    }
    ASSERT_NO_FATAL_FAILURE(start({}));
    const DWORD pid = program->pid();
    ASSERT_NO_FATAL_FAILURE(finish());

    std::vector<std::wstring> logs = supportLogNames();
    EXPECT_TRUE(std::erase(logs, L"notes.txt") == 1) << "another file was deleted";
    ASSERT_EQ(logs.size(), 10u);
    // The nine newest of the old ones, then this start's.
    EXPECT_TRUE(std::equal(logs.begin(), logs.begin() + 9, old.begin() + 3));
    EXPECT_TRUE(logs.back().ends_with(L"-p" + std::to_wstring(pid) + L".log"));
}

} // namespace
} // namespace qdx::e2e::upgrade
