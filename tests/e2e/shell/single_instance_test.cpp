// One copy per session: a second start shows the lock message and ends, and the
// first copy runs on.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "form1_ids.h"
#include "shell_fixture.h"
#include "uidrive.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

struct SecondStart {
    const char* name;
    std::vector<std::wstring> args;
};

bool HasMainWindow(DWORD pid) {
    for (const auto& w : uidrive::topLevelWindows(pid)) {
        if (w.className == kProgramWindowClass) {
            return true;
        }
    }
    return false;
}

// The fixture's program is the copy under test; a copy that starts beside it is a
// Program of the test's own.
template <class Case> class LockFixture : public ShellTestWithParam<Case> {
  protected:
    // The lock message of `copy`, checked, then pressed; the copy must end with 0
    // without having created its window.
    void expectLockMessageAndEnd(Program& copy) const {
        const HWND box = uidrive::waitForMessageBox(20s, kInformationCaption, copy.pid());
        ASSERT_NE(box, nullptr) << "no lock message";
        const auto info = this->readBox(box);
        EXPECT_EQ(info.text, e2e::kAlreadyRunningText);
        this->expectBox(info, {kInformationCaption, false, uidrive::IconKind::information, {IDOK}});
        EXPECT_FALSE(HasMainWindow(copy.pid())) << "the copy created its window";
        ASSERT_NO_FATAL_FAILURE(this->press(box, IDOK));
        EXPECT_EQ(copy.wait(15s), std::optional<DWORD>(0));
    }
};

class SingleInstanceTest : public LockFixture<SecondStart> {};

TEST_P(SingleInstanceTest, SecondStartShowsTheLockMessageAndEndsWhileTheFirstRunsOn) {
    // The adaptor is there, so a second copy that went on would query it and, with
    // "/s", ask to upgrade.
    ASSERT_NO_FATAL_FAILURE(startShown({}));
    const HWND firstWindow = window;
    ASSERT_TRUE(waitForPresent(firstWindow, L"V300R"));

    {
        Program second(GetParam().args);
        ASSERT_NO_FATAL_FAILURE(expectLockMessageAndEnd(second));
    }

    // The first copy is undisturbed: same window, same state, no box of its own.
    EXPECT_TRUE(program->process().running());
    EXPECT_TRUE(::IsWindow(firstWindow));
    EXPECT_TRUE(waitForPresent(firstWindow, L"V300R", 2s));
    EXPECT_EQ(uidrive::findMessageBox(std::nullopt, program->pid()), nullptr);

    // Only the first copy ever talked to the adaptor: one version exchange.
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(traffic().size(), 2u);

    // With the first copy gone the lock is free again.
    program.emplace();
    window = program->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(uidrive::findMessageBox(kInformationCaption, program->pid()), nullptr);
    EXPECT_EQ(closeAndWait(window, *program), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Starts, SingleInstanceTest,
                         ::testing::Values(SecondStart{"Plain", {}},
                                           SecondStart{"Unattended", {L"/s"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What holds the name "Quillodex" when the program starts, and what the start must do.
enum class Holder {
    MainApplication,   // the adaptor's main application: a mutex of that name
    DenyingMainApp,    // the same as another user: a mutex this process may not open
    KilledFirstCopy,   // a first copy that was killed, not closed
    SecondCopysDialog, // a second copy showing the lock message; the first has ended
    OtherKindOfObject, // an event of that name: the mutex cannot be created at all
};

struct LockCase {
    const char* name;
    Holder holder;
    bool lockMessage; // else the start runs normally
};

class InstanceLockTest : public LockFixture<LockCase> {
  protected:
    std::optional<ChildProcess> holder;
    std::optional<Program> first, second;
    HWND secondBox = nullptr;
};

TEST_P(InstanceLockTest, StartSeesTheLockOnlyWhileSomeoneHoldsIt) {
    const LockCase& c = GetParam();
    sim.emplace();
    switch (c.holder) {
    case Holder::MainApplication:
    case Holder::DenyingMainApp:
    case Holder::OtherKindOfObject:
        holder.emplace(binPath(L"qdx_lock_holder.exe"),
                       std::vector<std::wstring>{c.holder == Holder::MainApplication  ? L"mutex"
                                                 : c.holder == Holder::DenyingMainApp ? L"denying"
                                                                                      : L"event"},
                       ChildOptions::piped());
        ASSERT_EQ(holder->readLine(20s), std::optional<std::string>("ready"));
        if (c.holder == Holder::DenyingMainApp) {
            // The case is real only where the system enforces the holder's descriptor.
            win::unique_handle mutex(::CreateMutexA(nullptr, FALSE, "Quillodex"));
            const DWORD error = ::GetLastError();
            if (mutex) {
                mutex.reset();
                GTEST_SKIP() << "this system let a denied process open the mutex (error " << error
                             << "); LockOutcomeTest decides the case on its code";
            }
            ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        if (c.holder == Holder::OtherKindOfObject) {
            // The case is real only if the name cannot be taken as a mutex now.
            const win::unique_handle mutex(::CreateMutexA(nullptr, FALSE, "Quillodex"));
            const DWORD error = ::GetLastError();
            EXPECT_EQ(mutex.get(), nullptr);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
        }
        break;
    case Holder::KilledFirstCopy:
        first.emplace();
        ASSERT_NE(first->mainWindow(), nullptr);
        first->process().kill();
        ASSERT_FALSE(first->process().running());
        break;
    case Holder::SecondCopysDialog: {
        first.emplace();
        const HWND firstWindow = first->mainWindow();
        ASSERT_NE(firstWindow, nullptr);
        second.emplace();
        secondBox = uidrive::waitForMessageBox(20s, kInformationCaption, second->pid());
        ASSERT_NE(secondBox, nullptr) << "the second copy showed no lock message";
        ASSERT_EQ(closeAndWait(firstWindow, *first), std::optional<DWORD>(0));
        break;
    }
    }

    program.emplace();
    if (c.lockMessage) {
        ASSERT_NO_FATAL_FAILURE(expectLockMessageAndEnd(*program));
    } else {
        window = program->mainWindow();
        ASSERT_NE(window, nullptr) << "the start did not run as the first instance";
        EXPECT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
        EXPECT_EQ(uidrive::findMessageBox(kInformationCaption, program->pid()), nullptr);
        ASSERT_NO_FATAL_FAILURE(finish());
    }
    if (second) {
        // The second copy's dialog was still open all along.
        EXPECT_TRUE(::IsWindow(secondBox));
        ASSERT_NO_FATAL_FAILURE(expectLockMessageAndEnd(*second));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, InstanceLockTest,
    ::testing::Values(LockCase{"MainApplicationHoldsTheName", Holder::MainApplication, true},
                      LockCase{"HeldByAProgramThatDeniesUsAccess", Holder::DenyingMainApp, true},
                      LockCase{"RestartAfterTheFirstCopyWasKilled", Holder::KilledFirstCopy, false},
                      LockCase{"ThirdStartWhileTheSecondCopyShowsItsDialog",
                               Holder::SecondCopysDialog, true},
                      LockCase{"NameTakenByAnotherKindOfObject", Holder::OtherKindOfObject, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::e2e::shell
