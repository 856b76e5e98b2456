// Every process a test starts is tracked, so that nothing it started outlives it:
// a copy of the program left running would hold the single-instance lock, and a
// simulator or sibling window would answer the next test's broadcasts.
//  - After each test, whatever is still running is ended, by process id.
//  - All of them belong to one job that ends them when this process ends, also
//    when CTest kills it on a timeout or it crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "child_tracking.h"
#include "unique_any.h"

namespace qdx::e2e {
namespace {

struct Tracked {
    DWORD pid;
    win::unique_handle process;
    std::string exe;
};

class ChildTracker {
  public:
    ChildTracker() : job_(::CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job_ && !::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation,
                                               &limits, sizeof limits)) {
            job_.reset();
        }
    }

    void add(HANDLE process, DWORD pid, std::string exe) {
        if (job_) {
            ::AssignProcessToJobObject(job_.get(), process);
        }
        HANDLE copy = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy,
                               SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                               FALSE, 0)) {
            return;
        }
        std::lock_guard lock(mutex_);
        tracked_.push_back({pid, win::unique_handle(copy), std::move(exe)});
    }

    // Ends every tracked process that still runs; returns what it ended.
    std::vector<std::string> endAll() {
        std::vector<Tracked> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(tracked_);
        }
        std::vector<std::string> ended;
        for (auto& t : all) {
            if (::WaitForSingleObject(t.process.get(), 0) != WAIT_TIMEOUT) {
                continue;
            }
            // By the id it was started with, through the handle kept since, so a
            // reused id can never reach another process.
            ::TerminateProcess(t.process.get(), 1);
            ::WaitForSingleObject(t.process.get(), 10000);
            ended.push_back(t.exe + " (pid " + std::to_string(t.pid) + ")");
        }
        return ended;
    }

  private:
    win::unique_handle job_;
    std::mutex mutex_;
    std::vector<Tracked> tracked_;
};

ChildTracker& tracker() {
    static ChildTracker instance;
    return instance;
}

class LeftoverReaper : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        for (const auto& name : tracker().endAll()) {
            std::printf("[ LEFTOVER ] %s.%s left %s running: ended\n", test.test_suite_name(),
                        test.name(), name.c_str());
        }
        std::fflush(stdout);
    }
};

const bool reaperInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverReaper);
    return true;
}();

} // namespace

void trackChild(HANDLE process, DWORD pid, const std::wstring& exe) {
    tracker().add(process, pid, std::string(exe.begin(), exe.end()));
}

std::vector<std::string> endTrackedChildren() {
    return tracker().endAll();
}

} // namespace qdx::e2e
