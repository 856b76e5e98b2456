/*
 * Starts a process with redirected standard streams and collects its piped output as timed lines.
 * The constructor prepares the handles, starts and tracks the process, closes the child's ends and
 * last starts the reader thread, which moves bytes from the pipe into lines_ for readTimedLine to
 * take. mutex_ guards lines_, outputEnded_ and stopReading_, and lineReady_ wakes a waiting
 * caller. The destructor ends the process before it stops and joins the thread.
 */
#include <algorithm>
#include <cwctype>

#include "child_tracking.h"
#include "e2e_support.h"
#include "process_start.h"

namespace qdx::e2e {
namespace {

using win::unique_handle;
using win::unique_hfile;

std::runtime_error startError(const std::wstring& exe, const char* what) {
    std::string name(exe.begin(), exe.end()); // paths of the build tree are ASCII
    return std::runtime_error(std::string(what) + " for " + name + ": error " +
                              std::to_string(::GetLastError()));
}

// The children's diagnostics go to a file of the scratch directory, never to this
// process's own output: a process left behind holding the test's output pipe would
// keep the test runner waiting.
unique_hfile childLog() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // With append access alone, each write lands at the current end of the file, so separately
    // opened handles do not overwrite one another's text. OPEN_ALWAYS keeps what earlier children
    // wrote.
    return unique_hfile(::CreateFileW(outPath(L"children.log").c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A child that reads its input gets end of file at once instead of waiting for data.
unique_hfile nullInput() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return unique_hfile(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Windows ignores case in variable names, so "Path" must match "PATH". The size check also keeps
// std::equal within b.
bool sameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// This process's environment with the given variables set, as a CreateProcess block.
std::wstring environmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::vector<std::wstring> entries;
    if (LPWCH current = ::GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one, so each step skips
        // the text and its terminator.
        for (const wchar_t* p = current; *p; p += wcslen(p) + 1) {
            entries.emplace_back(p);
        }
        ::FreeEnvironmentStringsW(current);
    }
    for (const auto& [name, value] : changes) {
        // The old entry goes before the new one is added, so the name occurs once; if changes
        // names it twice, the later value wins.
        std::erase_if(entries, [&](const std::wstring& entry) {
            // For "=C:=C:\work" the search from index 1 finds the '=' at index 3, which gives the
            // name "=C:".
            const auto eq = entry.find(L'=', 1); // "=C:" style entries start with '='
            return eq != std::wstring::npos &&
                   sameName(std::wstring_view(entry).substr(0, eq), name);
        });
        entries.push_back(name + L"=" + value);
    }
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    // Every entry already has its own terminator; this extra one ends the block.
    block.push_back(L'\0');
    return block;
}

} // namespace

std::wstring quoteArgument(std::wstring_view argument) {
    // An empty argument has to be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows whether they need doubling. Before
    // an ordinary character they stay as they are; one backslash before a quote becomes 1 * 2 + 1
    // = 3, then the quote.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes are doubled so that they do not escape the closing quote: an argument
    // ending in one backslash ends in two, then the quote.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

ChildProcess::ChildProcess(const std::wstring& exe, const std::vector<std::wstring>& args,
                           ChildOptions options) {
    std::wstring commandLine = quoteArgument(exe);
    for (const auto& arg : args) {
        commandLine += L" " + quoteArgument(arg);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    unique_hfile childStdin, childStdout;
    unique_hfile childStderr = childLog();
    if (!childStderr) {
        throw startError(exe, "opening children.log");
    }
    if (options.pipeStdin) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            throw startError(exe, "CreatePipe (stdin)");
        }
        childStdin.reset(readEnd);
        // The parent's end must not be inherited: a child holding a copy of the write end of its
        // own input would see no end of file after closeStdin.
        stdinWrite_.reset(writeEnd);
        ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    } else {
        childStdin = nullInput();
    }
    if (options.pipeStdout) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            throw startError(exe, "CreatePipe (stdout)");
        }
        stdoutRead_.reset(readEnd);
        childStdout.reset(writeEnd);
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    } else {
        childStdout = childLog();
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childStdin.get();
    startup.hStdOutput = childStdout.get();
    startup.hStdError = childStderr.get();

    // Left empty, it makes CreateProcessW receive a null block, and the child inherits this
    // process's environment unchanged.
    std::wstring environment;
    if (!options.environment.empty()) {
        environment = environmentBlock(options.environment);
    }
    PROCESS_INFORMATION info{};
    // Detached: a console program gets no console of its own, so no console host
    // process is started that could outlive it.
    const DWORD flags = DETACHED_PROCESS | (environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
    const bool started = test::startProcessRetrying([&] {
        // The command line is passed as a writable buffer because CreateProcessW may modify it.
        // Handle inheritance must be on for the three standard handles to reach the child.
        return ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                environment.empty() ? nullptr : environment.data(), nullptr,
                                &startup, &info) != FALSE;
    });
    if (!started) {
        throw startError(exe, "CreateProcess");
    }
    process_.reset(info.hProcess);
    unique_handle thread(info.hThread);
    pid_ = info.dwProcessId;
    // The tracker keeps a duplicate of the handle, so process_ stays the owner of this one.
    trackChild(info.hProcess, pid_, exe);
    // Only the child holds its ends now: its exit ends our reads.
    childStdin.reset();
    childStdout.reset();
    childStderr.reset();
    if (stdoutRead_) {
        // Started last, so that no later step can throw: destroying a joinable std::thread in a
        // failed constructor would terminate the test process.
        reader_ = std::thread([this] { readOutput(); });
    } else {
        // No reader thread will set this, and without it readTimedLine would sit out its full
        // timeout.
        outputEnded_ = true;
    }
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill();
    }
    {
        // The lock is released before the join, since the reader needs the same mutex to see the
        // flag and to finish.
        std::lock_guard lock(mutex_);
        stopReading_ = true;
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

bool ChildProcess::running() const {
    // A process handle becomes signalled when the process ends, so a zero timeout only asks for
    // the state.
    return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::wait(milliseconds timeout) {
    if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    return exitCode();
}

std::optional<DWORD> ChildProcess::exitCode() const {
    DWORD code = 0;
    // GetExitCodeProcess succeeds for a running process too and reports 259 (STILL_ACTIVE), hence
    // the check for running first.
    if (running() || !::GetExitCodeProcess(process_.get(), &code)) {
        return std::nullopt;
    }
    return code;
}

// TerminateProcess can return before the process is gone, hence the wait, which gives up after 10
// s.
void ChildProcess::kill() {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
}

bool ChildProcess::writeLine(std::string_view line) {
    // True when stdin was not piped or closeStdin has already been called.
    if (!stdinWrite_) {
        return false;
    }
    std::string data(line);
    data.push_back('\n');
    DWORD written = 0;
    return ::WriteFile(stdinWrite_.get(), data.data(), static_cast<DWORD>(data.size()), &written,
                       nullptr) &&
           written == data.size();
}

void ChildProcess::closeStdin() {
    // Closing the write end lets the child read end of file once it has consumed what was written.
    stdinWrite_.reset();
}

// Polls the pipe rather than blocking in ReadFile, so that it can be told to stop
// even while a grandchild keeps the pipe open.
void ChildProcess::readOutput() {
    // Holds the bytes after the last line feed, since a read can end in the middle of a line.
    std::string partial;
    char buffer[4096];
    for (;;) {
        {
            // The lock covers only the flag, so callers can take lines while this thread peeks or
            // sleeps.
            std::lock_guard lock(mutex_);
            if (stopReading_) {
                break;
            }
        }
        DWORD available = 0;
        if (!::PeekNamedPipe(stdoutRead_.get(), nullptr, 0, nullptr, &available, nullptr)) {
            break; // the writing end is closed: the output has ended
        }
        if (available == 0) {
            ::Sleep(5);
            continue;
        }
        DWORD got = 0;
        // Asking for no more than the peek reported keeps ReadFile from blocking.
        if (!::ReadFile(stdoutRead_.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got,
                        nullptr)) {
            break;
        }
        partial.append(buffer, got);
        // Taken before locking, so waiting for the mutex does not delay it. All lines completed by
        // this read share the time.
        const auto arrived = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        // With "a\r\nb" in partial, the line "a" is queued and "b" waits for the next read.
        for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
            std::string line = partial.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines_.push_back({std::move(line), arrived});
            partial.erase(0, end + 1);
        }
        lineReady_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // A last line without a line feed is still delivered, and it must be queued before
    // outputEnded_ is set.
    if (!partial.empty()) {
        lines_.push_back({partial, std::chrono::steady_clock::now()});
    }
    outputEnded_ = true;
    lineReady_.notify_all();
}

std::optional<OutputLine> ChildProcess::readTimedLine(milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before any waiting. Lines queued before the output ended are still
    // handed out; nullopt comes only once the queue is empty.
    lineReady_.wait_for(lock, timeout, [this] { return !lines_.empty() || outputEnded_; });
    if (lines_.empty()) {
        return std::nullopt;
    }
    OutputLine line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::optional<std::string> ChildProcess::readLine(milliseconds timeout) {
    auto line = readTimedLine(timeout);
    if (!line) {
        return std::nullopt;
    }
    return std::move(line->text);
}

bool ChildProcess::outputEnded() const {
    std::lock_guard lock(mutex_);
    return outputEnded_ && lines_.empty();
}

} // namespace qdx::e2e
