// Once started, the program fails critical errors quietly instead of asking the
// user in a system box, and keeps the error mode bits it inherited.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include "e2e_support.h"
#include "shell_fixture.h"
#include "unique_any.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

// The error mode of process `pid`, read by GetErrorMode on a thread started in it. The
// function takes no argument and kernel32 lies at the same address in every process
// of one bitness, which the test and the program share.
std::optional<UINT> errorModeOf(DWORD pid) {
    const win::unique_handle process(
        ::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                          PROCESS_VM_READ | PROCESS_VM_WRITE,
                      FALSE, pid));
    const auto getErrorMode = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetErrorMode")));
    if (!process || getErrorMode == nullptr) {
        return std::nullopt;
    }
    const win::unique_handle thread(
        ::CreateRemoteThread(process.get(), nullptr, 0, getErrorMode, nullptr, 0, nullptr));
    DWORD mode = 0;
    if (!thread || ::WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0 ||
        !::GetExitCodeThread(thread.get(), &mode)) {
        return std::nullopt;
    }
    return mode;
}

// This process's error mode for one test; children inherit it.
class InheritedErrorMode {
  public:
    explicit InheritedErrorMode(UINT mode) : previous_(::SetErrorMode(mode)) {}
    ~InheritedErrorMode() { ::SetErrorMode(previous_); }
    InheritedErrorMode(const InheritedErrorMode&) = delete;
    InheritedErrorMode& operator=(const InheritedErrorMode&) = delete;

  private:
    UINT previous_;
};

using ErrorModeTest = ShellTest;

TEST_F(ErrorModeTest, CriticalErrorsFailQuietlyAndInheritedBitsStay) {
    const InheritedErrorMode inherited(SEM_NOGPFAULTERRORBOX);
    // The simulator sets no error mode: it shows what a child inherits here.
    ASSERT_NO_FATAL_FAILURE(startShown(namedSimulator(L"error-mode")));
    const std::optional<UINT> simulatorMode = errorModeOf(sim->pid());
    ASSERT_TRUE(simulatorMode) << "cannot read the simulator's error mode";
    ASSERT_TRUE(waitForPresent(window, L"V300R"));

    const std::optional<UINT> mode = errorModeOf(program->pid());
    ASSERT_TRUE(mode) << "cannot read the program's error mode";
    EXPECT_NE(*mode & SEM_FAILCRITICALERRORS, 0u) << "error mode " << *mode;
    if ((*simulatorMode & SEM_NOGPFAULTERRORBOX) != 0) {
        EXPECT_NE(*mode & SEM_NOGPFAULTERRORBOX, 0u) << "the inherited bit is lost: " << *mode;
    } else {
        // Windows passes the mode on to children; Wine 8 starts each with none.
        std::cout << "no error mode is inherited here: the kept bits are not seen\n";
    }
    ASSERT_NO_FATAL_FAILURE(finish());
}

} // namespace
} // namespace qdx::e2e::shell
