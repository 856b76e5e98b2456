/*
 * Starts the simulator as a child process with both standard streams on pipes and turns its output
 * into a list of lines. A reader thread fills the list while the test's thread searches it in
 * waitFor; the mutex guards the lines and the end flag, and the condition variable reports changes
 * to either. Commands go down the input pipe, and quit or kill ends the child. The child's exit
 * ends the reader's last read, so the process has to be gone before the reader is joined.
 */
#include "sim_process.h"
#include "process_start.h"

#include <chrono>

namespace simtest {

std::string winePath(const std::string& unixPath) {
    // Wine maps drive Z: to the root of the Unix file system.
    std::string path = "Z:";
    path += unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::string outputFile(const std::string& name) {
    return winePath(std::string(QDX_TEST_OUT_DIR) + "/" + name);
}

std::string simulatorExe() {
    return winePath(std::string(QDX_BIN_DIR) + "/qdxsim.exe");
}

namespace {

// Quotes an argument that holds a space, so the child sees it as one: a b becomes "a b". Quotation
// marks inside the argument are not escaped, so callers must not pass them.
std::string quoted(const std::string& arg) {
    if (arg.find(' ') == std::string::npos) {
        return arg;
    }
    std::string text(1, '"');
    text.append(arg).push_back('"');
    return text;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
    // TRUE makes both ends of each pipe inheritable; our own ends are taken out again below.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    qdx::win::unique_hfile childInput;
    qdx::win::unique_hfile childOutput;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return;
    }
    childInput.reset(readEnd);
    input_.reset(writeEnd);
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return;
    }
    output_.reset(readEnd);
    childOutput.reset(writeEnd);
    // If the child inherited our end of its input, closing that end here would not give it an end
    // of file, because it would hold a copy itself.
    SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoted(simulatorExe());
    for (const auto& arg : args) {
        commandLine += ' ';
        commandLine += quoted(arg);
    }
    commandLine += " --parent-pid " + std::to_string(GetCurrentProcessId());

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.get();
    startup.hStdOutput = childOutput.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // The lambda may run more than once, so it does nothing but the one attempt.
    const bool started = qdx::test::startProcessRetrying([&] {
        return CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &info) != FALSE;
    });
    if (!started) {
        // process_ stays empty, which is how started() reports the failure, and there is no reader
        // to join.
        return;
    }
    qdx::win::unique_handle thread(info.hThread);
    process_.reset(info.hProcess);
    // Only the child holds its ends now, so its exit ends our reads.
    childInput.reset();
    childOutput.reset();
    reader_ = std::thread([this] { readOutput(); });
}

// Ends the process first: while it runs, the reader can sit in ReadFile and join would not return.
// After an earlier quit() or kill() only the join is left.
SimProcess::~SimProcess() {
    if (process_) {
        quit();
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

void SimProcess::readOutput() {
    // Carries an unfinished line from one read to the next: "rea" followed by "dy\r\n" gives the
    // single line "ready".
    std::string partial;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Taken after ReadFile has returned, so a silent child does not block waitFor or lines().
        const std::lock_guard<std::mutex> guard(lock_);
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                if (!partial.empty() && partial.back() == '\r') {
                    partial.pop_back();
                }
                lines_.push_back(partial);
                partial.clear();
            } else {
                partial += buffer[i];
            }
        }
        changed_.notify_all();
    }
    const std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

bool SimProcess::waitFor(const std::string& line, unsigned timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // taken_ moves past the lines that do not match as well. With the lines a, b, c, waiting
        // for b leaves it at c, and a later wait for a does not find the earlier one. Waits must
        // therefore follow the order of the output.
        for (; taken_ < lines_.size(); ++taken_) {
            if (lines_[taken_] == line) {
                ++taken_;
                return true;
            }
        }
        // The end is checked after the search, so lines that came before the child's exit are
        // still found. The deadline is fixed at the start; other lines arriving do not extend it.
        if (ended_ || changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

void SimProcess::send(const std::string& command) {
    const std::string line = command + "\n";
    DWORD written = 0;
    WriteFile(input_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

long SimProcess::quit() {
    if (!process_) {
        return -1;
    }
    send("quit");
    // Closing the input after the command also gives the child an end of file.
    input_.reset();
    DWORD code = 0;
    if (WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 9);
        WaitForSingleObject(process_.get(), 5000);
        process_.reset();
        return -1;
    }
    // Must come before the reset, which closes the handle that the code is read through. A second
    // quit() finds no process and returns -1.
    GetExitCodeProcess(process_.get(), &code);
    process_.reset();
    return static_cast<long>(code);
}

// Leaves the reader alone; it ends with the pipe and is joined in the destructor.
void SimProcess::kill() {
    if (process_) {
        TerminateProcess(process_.get(), 9);
        WaitForSingleObject(process_.get(), 5000);
        process_.reset();
    }
}

std::vector<std::string> SimProcess::lines() {
    const std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

} // namespace simtest
