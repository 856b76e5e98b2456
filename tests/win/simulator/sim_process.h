#pragma once
// Runs qdxsim.exe for one test: its standard input takes control commands, its
// standard output is collected line by line.
#include "unique_any.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

// "/a/b" -> "Z:\a\b"
std::string winePath(const std::string& unixPath);
// A file in this test's output directory, as a Wine path.
std::string outputFile(const std::string& name);
std::string simulatorExe();

class SimProcess {
  public:
    // Starts the simulator with `args` (and --parent-pid of this process). Check
    // started() before use.
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    // Waits for a line equal to `line` after those already taken; true if it came.
    bool waitFor(const std::string& line, unsigned timeoutMs = 10000);
    void send(const std::string& command);
    // Sends "quit" and waits up to 5 s; the exit code, or -1 if it had to be killed.
    long quit();
    // Ends it at once, as a crash would: it cleans nothing up.
    void kill();
    // Every line so far.
    std::vector<std::string> lines();

  private:
    void readOutput();

    qdx::win::unique_handle process_;
    qdx::win::unique_hfile input_;
    qdx::win::unique_hfile output_;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
    bool ended_ = false;
};

} // namespace simtest
