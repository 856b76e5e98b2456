#pragma once
// Support for the end-to-end test executables that run under Wine: where the built
// programs and the scratch directory are, child processes with piped standard
// streams, the simulated adaptor and the upgrade program.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "program_texts.h"
#include "qdx_version.h"
#include "traffic_log_reader.h"
#include "uidrive.h"
#include "unique_any.h"

namespace qdx::e2e {

using std::chrono::milliseconds;

// --- places ----------------------------------------------------------------------------

// The directory of the built executables, as a Windows path (Z:\...).
std::wstring binDir();
std::wstring binPath(std::wstring_view exeName);
// The scratch directory for logs, flash dumps and screenshots, created on first use.
std::wstring outDir();
std::string outDirUnix();
std::wstring outPath(std::wstring_view fileName);
// The same place seen from inside the prefix and, when possible, from the Unix side:
// prefixPath(L"C:\\upgrade.tmp") is that Windows path unchanged plus its Unix path.
struct PrefixPath {
    std::wstring windows;
    std::optional<std::string> unix;
};
PrefixPath prefixPath(std::wstring_view windowsPath);

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::wstring& path);
bool fileExists(const std::wstring& path);
// Whatever a test or an earlier run left at C:\upgrade.tmp goes: a file, read-only
// or not, or a directory.
void removeTemporaryImage();
// A file of the test's own at C:\upgrade.tmp, in place of whatever was there.
bool plantTemporaryImage(const std::vector<std::uint8_t>& bytes, DWORD attributes);

// The Unix path of a PNG of the whole screen, written to the scratch directory as
// NAME.png; throws when the screenshot fails.
std::string screenshot(std::string_view name);

// --- child processes ----------------------------------------------------------------------

// Standard input not piped reads NUL; standard output not piped, and standard error
// always, go to children.log in the scratch directory.
struct ChildOptions {
    bool pipeStdin = false;
    bool pipeStdout = false;
    // Added to (or replacing in) this process's environment, e.g. {L"LC_ALL", L"zh_CN.UTF-8"}.
    std::vector<std::pair<std::wstring, std::wstring>> environment;

    static ChildOptions piped() {
        ChildOptions options;
        options.pipeStdin = true;
        options.pipeStdout = true;
        return options;
    }
};

// Quotes one argument for CreateProcess the way CommandLineToArgvW splits it back.
std::wstring quoteArgument(std::wstring_view argument);

// One line of a child's standard output and when the reading thread received it.
struct OutputLine {
    std::string text;
    std::chrono::steady_clock::time_point arrived;
};

// A started process. Its standard output, when piped, is read by a thread of its own
// into lines. The process is killed when the object is destroyed while it runs.
class ChildProcess {
  public:
    // Throws std::runtime_error when the process cannot be started.
    ChildProcess(const std::wstring& exe, const std::vector<std::wstring>& args,
                 ChildOptions options = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    DWORD pid() const noexcept { return pid_; }
    HANDLE handle() const noexcept { return process_.get(); }
    bool running() const;

    // The exit code once the process has ended within `timeout`; nullopt otherwise.
    std::optional<DWORD> wait(milliseconds timeout);
    std::optional<DWORD> exitCode() const;
    // Ends the process at once (exit code 1) and waits for it.
    void kill();

    // Writes `line` and a line feed to the process's standard input.
    bool writeLine(std::string_view line);
    void closeStdin();

    // The next line of standard output, without its line end; nullopt when none
    // comes within `timeout` or the output has ended.
    std::optional<std::string> readLine(milliseconds timeout);
    // The same, with the time the line arrived (a line already waiting is returned
    // even with a zero timeout).
    std::optional<OutputLine> readTimedLine(milliseconds timeout);
    // True when the output has ended and every line has been read.
    bool outputEnded() const;

  private:
    void readOutput();

    win::unique_handle process_;
    DWORD pid_ = 0;
    win::unique_hfile stdinWrite_;
    win::unique_hfile stdoutRead_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable lineReady_;
    std::deque<OutputLine> lines_;
    bool outputEnded_ = false;
    bool stopReading_ = false;
};

// --- the simulated adaptor -------------------------------------------------------------------

struct TrafficLine {
    char direction = 0; // '>' host to adaptor, '<' adaptor to host
    std::vector<std::uint8_t> bytes;
    bool operator==(const TrafficLine&) const = default;
};

using qdx::test::parseHexBytes;

// The '>' and '<' lines of a traffic log, in order; other lines are skipped.
// Throws std::runtime_error on a malformed byte.
std::vector<TrafficLine> parseTrafficLog(std::string_view text);

struct SimulatorOptions {
    std::string version;       // --version HHHH when not empty
    std::string secondVersion; // --second-version HHHH when not empty
    bool busy = false;
    bool unplugged = false;
    int replyDelayMs = 0;
    std::vector<std::string> faults; // each "MODE@WHERE"
    std::wstring flashIn;            // --flash-in when not empty
    // Names the log (NAME.log) and the flash dump (NAME.flash) in the scratch directory.
    std::wstring name = L"qdxsim";
};

// qdxsim.exe under the test's control. The constructor waits for "ready" and throws
// when it does not come. The destructor stops the simulator.
class Simulator {
  public:
    explicit Simulator(SimulatorOptions options = {},
                       milliseconds readyTimeout = std::chrono::seconds(20));
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator();

    void unplug();
    void plug();
    // Sends a WM_DEVICECHANGE broadcast without waiting for it.
    void broadcast();
    // Sends one and waits until every window has handled it; false when the
    // simulator does not report it done in time.
    bool broadcastAndWait(milliseconds timeout = std::chrono::seconds(10));
    bool send(std::string_view command);

    // Reads events until one equal to `event`; false when none comes in time. Events
    // read on the way are kept (events()) and never matched again.
    bool waitForEvent(std::string_view event, milliseconds timeout = std::chrono::seconds(10));
    // Reads events until each of `events` has come, in any order: two connections'
    // threads log their "closed 1" and "opened 2" in whichever order they run.
    bool waitForEvents(std::initializer_list<std::string_view> events,
                       milliseconds timeout = std::chrono::seconds(10));
    // True when `event` is among the events read so far, matched or not.
    bool hasSeen(std::string_view event) const;
    // When the first `event` read so far arrived from the simulator; nullopt when
    // none has been read.
    std::optional<std::chrono::steady_clock::time_point> arrivalOf(std::string_view event) const;
    // Every event line read so far.
    const std::vector<std::string>& events() const noexcept { return events_; }

    // Sends quit and waits for the process; its exit code, or nullopt when it had to
    // be killed.
    std::optional<DWORD> stop(milliseconds timeout = std::chrono::seconds(10));
    // Ends it at once, as a crash would: it cleans nothing up.
    void kill();

    // The traffic log's whole lines so far; one still being written is left for later.
    std::vector<TrafficLine> trafficLines() const;
    std::optional<std::vector<std::uint8_t>> flashOut() const;
    const std::wstring& logPath() const noexcept { return logPath_; }
    const std::wstring& flashOutPath() const noexcept { return flashOutPath_; }
    DWORD pid() const noexcept { return process_.pid(); }

  private:
    static std::vector<std::wstring> arguments(const SimulatorOptions& options,
                                               const std::wstring& log,
                                               const std::wstring& flashOut);

    std::wstring logPath_;
    std::wstring flashOutPath_;
    ChildProcess process_;
    // Reads one event into events_ and eventArrivals_; false when none comes in time.
    bool readEvent(milliseconds timeout);

    std::vector<std::string> events_;
    std::vector<std::chrono::steady_clock::time_point> eventArrivals_;
    size_t matched_ = 0;
    bool stopped_ = false;
};

// Runs "qdxsim.exe --cleanup" so that no registry entry of an earlier, killed
// simulator makes an adaptor appear; throws when it fails.
void cleanupSimulatorRegistry();

// --- the upgrade program -------------------------------------------------------------------

inline constexpr wchar_t kProgramCaption[] = QDX_E2E_APPLICATION_TITLE L" V" QDX_VERSION_TEXT;
inline constexpr wchar_t kProgramWindowClass[] = L"TForm1";

// quillodex-upgrade.exe with the given arguments; killed on destruction if it runs.
class Program {
  public:
    explicit Program(const std::vector<std::wstring>& args = {}, ChildOptions options = {});
    // A copy of the program at `exe` (another folder of the prefix).
    Program(const std::wstring& exe, const std::vector<std::wstring>& args, ChildOptions options);

    // The main window (class TForm1 of this process), whatever its caption; nullptr
    // when it does not appear in time.
    HWND mainWindow(milliseconds timeout = std::chrono::seconds(20));
    std::optional<DWORD> wait(milliseconds timeout) { return process_.wait(timeout); }
    ChildProcess& process() noexcept { return process_; }
    DWORD pid() const noexcept { return process_.pid(); }

  private:
    ChildProcess process_;
    HWND window_ = nullptr;
};

// True when the window's thread answered WM_NULL within `timeoutMs`: it is in a
// message loop, not stuck in work.
bool answersNull(HWND window, UINT timeoutMs);

// Whether a message box of process `pid` is open once `window` has answered two
// messages sent from now on: by then the work it was doing has returned to the
// message loop and passed an idle moment, and any box that work opens is on
// screen. A window that does not answer within 10 s counts as showing one.
bool boxOpenOnceIdle(HWND window, DWORD pid);

// The one reader of the program's boxes: a box is read once its text is in place (a
// box just being built may still lack it) and, `withIcon`, its error or information
// icon painted; nullopt when that does not happen within 3 s.
std::optional<uidrive::MessageBoxInfo> readSettledBox(HWND box, bool withIcon);

} // namespace qdx::e2e
