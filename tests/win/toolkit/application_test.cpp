// The application object's message loop, its message processing and how closing
// the main form ends the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

// Lets a test body serve as the application's idle event.
struct IdleProbe : TObject {
    std::function<void(bool&)> body;
    void Idle(TObject* /*sender*/, bool& done) { body(done); }
};

// Removes what a test left in the queue, so the next test starts clean.
void DrainRecords() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_RECORD, WM_RECORD, PM_REMOVE)) {
    }
}

class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<TApplication>(::GetModuleHandleA(nullptr));
        app->Initialize();
        app->SetTitle("Toolkit Test");
        app->CreateForm(form);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->Handle(), nullptr);
        form->Log = &seen;
    }
    void TearDown() override {
        app.reset();
        DrainRecords();
    }

    void Post(int n) { ASSERT_TRUE(::PostMessageA(form->Handle(), WM_RECORD, n, 0)); }

    std::vector<std::string> seen; // outlives the form, which Run destroys at its end
    std::unique_ptr<TApplication> app;
    TTestForm* form = nullptr;
};

TEST_F(ApplicationTest, RunCallsIdleWithDoneTrueEachTimeTheQueueRunsEmpty) {
    IdleProbe probe;
    int calls = 0;
    probe.body = [&](bool& done) {
        seen.push_back(done ? "idle(done)" : "idle(NOT done)");
        ++calls;
        if (calls == 1) {
            Post(1);
        } else if (calls == 2) {
            Post(2);
            Post(3);
        } else {
            app->Terminate();
        }
        done = false; // keep the loop from waiting: the next idle must still see true
    };
    app->OnIdle = Bind(&probe, &IdleProbe::Idle);
    app->Run();

    const std::vector<std::string> expected{"idle(done)", "msg1", "idle(done)",
                                            "msg2",       "msg3", "idle(done)"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ApplicationTest, RunWaitsForTheNextMessageWhenTheIdleWorkIsDone) {
    IdleProbe probe;
    int idleBeforeMessage = 0;
    bool messageSeen = false;
    std::thread poster;
    probe.body = [&](bool& done) {
        if (seen.empty()) {
            ++idleBeforeMessage;
            if (!poster.joinable()) {
                const HWND target = form->Handle();
                poster = std::thread([target] {
                    ::Sleep(300);
                    ::PostMessageA(target, WM_RECORD, 9, 0);
                });
            }
        } else {
            messageSeen = true;
            app->Terminate();
        }
        EXPECT_TRUE(done);
    };
    app->OnIdle = Bind(&probe, &IdleProbe::Idle);
    app->Run();
    poster.join();

    EXPECT_TRUE(messageSeen);
    // A loop that did not wait would call the idle event thousands of times in
    // 300 ms; one that waits only wakes for the odd message of the system.
    EXPECT_GE(idleBeforeMessage, 1);
    EXPECT_LE(idleBeforeMessage, 5);
}

TEST_F(ApplicationTest, ProcessMessagesDispatchesEverythingWaitingAndRunsNoIdleWork) {
    IdleProbe probe;
    int idleCalls = 0;
    probe.body = [&](bool&) { ++idleCalls; };
    app->OnIdle = Bind(&probe, &IdleProbe::Idle);

    Post(1);
    Post(2);
    Post(3);
    app->ProcessMessages();

    EXPECT_EQ(seen, (std::vector<std::string>{"msg1", "msg2", "msg3"}));
    EXPECT_EQ(idleCalls, 0);
    EXPECT_FALSE(app->Terminated());
    MSG msg;
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_RECORD, WM_RECORD, PM_NOREMOVE));
}

TEST_F(ApplicationTest, ProcessMessagesStopsAtQuitAndSetsTerminated) {
    IdleProbe probe;
    int idleCalls = 0;
    probe.body = [&](bool&) { ++idleCalls; };
    app->OnIdle = Bind(&probe, &IdleProbe::Idle);

    Post(1);
    ASSERT_TRUE(::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0));
    Post(2);
    app->ProcessMessages();

    EXPECT_EQ(seen, std::vector<std::string>{"msg1"});
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(idleCalls, 0);
    MSG msg;
    EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_RECORD, WM_RECORD, PM_NOREMOVE))
        << "the message after the quit is left waiting";
    // Passed on, so that a loop around the caller ends as asked; taken here so that
    // it reaches no later test.
    EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit was swallowed";

    // A terminated application's loop ends at once, with no idle work.
    app->Run();
    EXPECT_EQ(idleCalls, 0);
}

TEST_F(ApplicationTest, MessageHandlerResultIsTheMessageResult) {
    EXPECT_EQ(::SendMessageA(form->Handle(), WM_RECORD, 4, 0), 7);
    EXPECT_EQ(seen, std::vector<std::string>{"msg4"});
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsTheRunButKeepsItsWindowsUntilTheLoopEnds) {
    const HWND formWindow = form->Handle();
    const HWND buttonWindow = form->Button.Handle();
    const HWND labelWindow = form->Label.Handle();

    IdleProbe probe;
    bool alive = false;
    bool stillTerminated = false;
    probe.body = [&](bool& done) {
        // A handler that closes the form and then pumps messages, as the upgrade
        // does, keeps every control it works with.
        ::SendMessageA(formWindow, WM_CLOSE, 0, 0);
        Post(5);
        app->ProcessMessages();
        alive = ::IsWindow(formWindow) && ::IsWindow(buttonWindow) && ::IsWindow(labelWindow);
        form->Bar.SetPosition(42);
        form->Label.SetCaption("still here");
        stillTerminated = app->Terminated();
        app->OnIdle = {};
        done = true;
    };
    app->OnIdle = Bind(&probe, &IdleProbe::Idle);
    app->Run();

    EXPECT_TRUE(alive);
    EXPECT_TRUE(stillTerminated);
    EXPECT_EQ(seen, std::vector<std::string>{"msg5"}) << "messages still ran";
    // Once the loop has ended the forms are gone.
    EXPECT_FALSE(::IsWindow(formWindow));
    EXPECT_FALSE(::IsWindow(buttonWindow));
    EXPECT_FALSE(::IsWindow(labelWindow));
    form = nullptr;
}

TEST_F(ApplicationTest, WmCloseDoesNotDestroyTheFormOrItsControls) {
    ASSERT_EQ(::SendMessageA(form->Handle(), WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(::IsWindow(form->Handle()));
    EXPECT_TRUE(::IsWindow(form->Button.Handle()));
    EXPECT_TRUE(::IsWindow(form->Bar.Handle()));
    EXPECT_EQ(::GetParent(form->Button.Handle()), form->Handle());
}

TEST_F(ApplicationTest, ApplicationWindowOwnsTheMainFormAndCarriesTheTitle) {
    const HWND owner = ::GetWindow(form->Handle(), GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner, app->Handle());
    char className[64] = {};
    ASSERT_GT(::GetClassNameA(owner, className, sizeof(className)), 0);
    EXPECT_STREQ(className, "QdxApplication");
    char caption[64] = {};
    ::GetWindowTextA(owner, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Toolkit Test");
    EXPECT_EQ(app->Title(), "Toolkit Test");
    EXPECT_EQ(app->MainForm(), form);
    EXPECT_EQ(form->Caption(), "toolkit test");
}

} // namespace
} // namespace qdx::vcl::test
