// The task-bar button through a whole run: what it is told, in order, for a
// success, a failure at the erase and a button Explorer made anew mid-run; and
// that the shell's own task-bar list takes those calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "geometry.h"
#include "run_progress.h"
#include "taskbar_button.h"
#include "upgrade_sequence.h"

namespace qdx::vcl::test {
namespace {

class RecordingTaskbar final : public TaskbarCalls {
  public:
    bool createTaskbarList() override {
        calls.push_back("create");
        return available;
    }
    HRESULT setProgressState(HWND window, TBPFLAG state) override {
        windows.push_back(window);
        calls.push_back(state == TBPF_NORMAL       ? "normal"
                        : state == TBPF_ERROR      ? "error"
                        : state == TBPF_NOPROGRESS ? "none"
                                                   : "other");
        return S_OK;
    }
    HRESULT setProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
        windows.push_back(window);
        calls.push_back(std::to_string(completed) + "/" + std::to_string(total));
        return S_OK;
    }
    HWND getForegroundWindow() override { return foreground; }
    BOOL flashWindowEx(const FLASHWINFO& info) override {
        windows.push_back(info.hwnd);
        calls.push_back(info.dwFlags == (FLASHW_TRAY | FLASHW_TIMERNOFG) ? "flash" : "flash?");
        return TRUE;
    }

    bool available = true;
    HWND foreground = nullptr;
    std::vector<std::string> calls;
    std::vector<HWND> windows;
};

// Answers every transfer in full, but the `failingRead`th read (0: none).
class Adaptor final : public qdx::AdaptorPort {
  public:
    explicit Adaptor(int failingRead) : failingRead_(failingRead) {}
    qdx::IoResult write(const std::uint8_t* /*data*/, std::size_t size) override {
        return {true, size};
    }
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override {
        std::fill_n(data, size, 0);
        return {++reads_ != failingRead_, size};
    }

  private:
    int failingRead_;
    int reads_ = 0;
};

// The window's part of the run as the program's view does it, the bar held at
// its maximum; `duringMessages` runs at each round of message processing.
class TaskbarView final : public qdx::UpgradeView {
  public:
    explicit TaskbarView(TaskbarButton& button) : button_(button) {}
    void setPhaseText(const char* text) override {
        progress_.phase(text);
        button_.showProgress(progress_.percent());
    }
    int barPosition() override { return position_; }
    void setBarPosition(int position) override {
        position_ = std::min(position, max_);
        progress_.barPosition(position_);
        button_.showProgress(progress_.percent());
    }
    void setBarMax(int maximum) override { max_ = maximum; }
    void processMessages() override {
        ++rounds;
        if (duringMessages) {
            duringMessages(rounds);
        }
    }

    std::function<void(int)> duringMessages;
    int rounds = 0;

  private:
    TaskbarButton& button_;
    qdx::RunProgress progress_;
    int position_ = 0;
    int max_ = 100;
};

class TaskbarRun : public ::testing::Test {
  protected:
    void SetUp() override {
        auto calls = std::make_unique<RecordingTaskbar>();
        taskbar = calls.get();
        configure(*taskbar);
        app = std::make_unique<TApplication>(::GetModuleHandleA(nullptr), std::move(calls));
        app->Initialize();
        ASSERT_NE(app->Handle(), nullptr);
    }
    virtual void configure(RecordingTaskbar& /*calls*/) {}

    // Runs the exchanges, then the result "box", which records itself.
    bool run(int failingRead, TaskbarView& view) {
        Adaptor adaptor(failingRead);
        const std::vector<std::uint8_t> image(qdx::ProgrammedSize, 0x5A);
        const auto failure = qdx::runUpgradeExchanges(
            adaptor, view,
            std::span<const std::uint8_t, qdx::ProgrammedSize>(image.data(), image.size()));
        app->Taskbar().showResult(failure.has_value(), [&] { taskbar->calls.push_back("box"); });
        return !failure.has_value();
    }

    std::vector<int> values() const {
        std::vector<int> found;
        for (const std::string& call : taskbar->calls) {
            if (call.ends_with("/100")) {
                found.push_back(std::stoi(call));
            }
        }
        return found;
    }

    std::size_t indexOf(const std::string& call) const {
        return static_cast<std::size_t>(
            std::find(taskbar->calls.begin(), taskbar->calls.end(), call) - taskbar->calls.begin());
    }

    RecordingTaskbar* taskbar = nullptr;
    std::unique_ptr<TApplication> app;
};

TEST_F(TaskbarRun, ASuccessRisesToFullAndEndsWithNothingShown) {
    TaskbarView view(app->Taskbar());
    ASSERT_TRUE(run(0, view));
    const std::vector<int> shown = values();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 100);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 100), 1);
    EXPECT_EQ(taskbar->calls.front(), "create");
    EXPECT_EQ(indexOf("error"), taskbar->calls.size());
    // After the box the button shows nothing, and that is the last call.
    ASSERT_GE(taskbar->calls.size(), 2u);
    EXPECT_EQ(taskbar->calls[taskbar->calls.size() - 2], "box");
    EXPECT_EQ(taskbar->calls.back(), "none");
    // Every call is about the window that carries the button.
    EXPECT_TRUE(std::all_of(taskbar->windows.begin(), taskbar->windows.end(),
                            [&](HWND w) { return w == app->Handle(); }));
}

// The window's bar is full long before the erase; the button never is.
TEST_F(TaskbarRun, AFailureAtTheEraseShowsTheErrorWhileTheBoxWaitsNeverFull) {
    TaskbarView view(app->Taskbar());
    // The 11 test sessions read 14 replies each; the 5th erase reply fails.
    ASSERT_FALSE(run(11 * 14 + 1 + 5, view));
    const std::vector<int> shown = values();
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(*std::max_element(shown.begin(), shown.end()), 100);
    const std::size_t error = indexOf("error");
    const std::size_t box = indexOf("box");
    ASSERT_LT(error, taskbar->calls.size());
    EXPECT_LT(error, box);
    EXPECT_EQ(taskbar->calls.back(), "none");
    EXPECT_EQ(box + 2, taskbar->calls.size());
}

TEST_F(TaskbarRun, AButtonMadeAnewMidRunGetsTheProgressBack) {
    TaskbarView view(app->Taskbar());
    std::vector<std::string> before;
    std::vector<std::string> after;
    view.duringMessages = [&](int round) {
        if (round != 60) {
            return;
        }
        before = taskbar->calls;
        // As Explorer sends it after a restart.
        ::SendMessageW(app->Handle(), ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
        after.assign(taskbar->calls.begin() + static_cast<std::ptrdiff_t>(before.size()),
                     taskbar->calls.end());
    };
    ASSERT_TRUE(run(0, view));
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(before.back().ends_with("/100"));
    EXPECT_EQ(after, (std::vector<std::string>{"normal", before.back()}));
    EXPECT_EQ(values().back(), 100);
}

class TaskbarElsewhere : public TaskbarRun {
    void configure(RecordingTaskbar& calls) override { calls.foreground = ::GetDesktopWindow(); }
};

TEST_F(TaskbarElsewhere, TheButtonFlashesWhenTheResultOpensBehindAnotherProgram) {
    app->Taskbar().showResult(false, [&] { taskbar->calls.push_back("box"); });
    EXPECT_LT(indexOf("flash"), indexOf("box"));
    EXPECT_EQ(taskbar->windows.front(), app->Handle());
}

TEST_F(TaskbarRun, TheButtonDoesNotFlashWhileTheUserIsHere) {
    taskbar->foreground = app->Handle();
    app->Taskbar().showResult(true, [&] { taskbar->calls.push_back("box"); });
    EXPECT_EQ(indexOf("flash"), taskbar->calls.size());
    EXPECT_EQ(indexOf("flash?"), taskbar->calls.size());
    EXPECT_LT(indexOf("error"), indexOf("box"));
}

class TaskbarMissing : public TaskbarRun {
    void configure(RecordingTaskbar& calls) override { calls.available = false; }
};

// Where the shell has no task-bar list, nothing is asked of it and the run goes
// as it would; the flash is the window's own and still comes.
TEST_F(TaskbarMissing, TheRunGoesOnWithNothingShown) {
    TaskbarView view(app->Taskbar());
    EXPECT_TRUE(run(0, view));
    ::SendMessageW(app->Handle(), ::RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_TRUE(values().empty());
    for (const char* call : {"normal", "error", "none"}) {
        EXPECT_EQ(indexOf(call), taskbar->calls.size()) << call;
    }
    EXPECT_LT(indexOf("box"), taskbar->calls.size());
}

// The shell's own list, on the application window.
TEST(SystemTaskbar, TakesTheRunsCallsWithoutError) {
    TApplication app(::GetModuleHandleA(nullptr));
    app.Initialize();
    ASSERT_NE(app.Handle(), nullptr);
    const std::unique_ptr<TaskbarCalls> calls = systemTaskbarCalls();
    if (!calls->createTaskbarList()) {
        GTEST_SKIP() << "this system has no ITaskbarList3 (CoCreateInstance or HrInit failed)";
    }
    EXPECT_EQ(calls->setProgressState(app.Handle(), TBPF_NORMAL), S_OK);
    EXPECT_EQ(calls->setProgressValue(app.Handle(), 45, 100), S_OK);
    EXPECT_EQ(calls->setProgressState(app.Handle(), TBPF_ERROR), S_OK);
    EXPECT_EQ(calls->setProgressState(app.Handle(), TBPF_NOPROGRESS), S_OK);
}

} // namespace
} // namespace qdx::vcl::test
