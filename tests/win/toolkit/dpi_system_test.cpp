// The per-monitor declaration and the frame of a window, on the system the tests run
// on, without stand-ins: the process declares itself as the program does, and the
// frame asked for at the window's own dpi must be the one the system draws. The one
// answer a system may give against Windows' documentation (a window's awareness
// context) is named in the output where it differs, and only that answer is stood in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "dpi.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

using ThreadContextFn = HANDLE(WINAPI*)();
using WindowContextFn = HANDLE(WINAPI*)(HWND);
using ContextsEqualFn = BOOL(WINAPI*)(HANDLE, HANDLE);
using AwarenessFn = int(WINAPI*)(HANDLE);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <class Fn> Fn user32(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), name)));
}

struct User32 {
    ThreadContextFn threadContext = user32<ThreadContextFn>("GetThreadDpiAwarenessContext");
    WindowContextFn windowContext = user32<WindowContextFn>("GetWindowDpiAwarenessContext");
    ContextsEqualFn equal = user32<ContextsEqualFn>("AreDpiAwarenessContextsEqual");
    AwarenessFn awareness = user32<AwarenessFn>("GetAwarenessFromDpiAwarenessContext");
    AdjustForDpiFn adjust = user32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    bool complete() const {
        return threadContext != nullptr && windowContext != nullptr && equal != nullptr &&
               awareness != nullptr && adjust != nullptr;
    }
};

constexpr int PerMonitorAwareness = 2; // DPI_AWARENESS_PER_MONITOR_AWARE

// Says, visibly, where the system answers otherwise than Windows' documentation.
void noteDifference(const std::string& text) {
    ::testing::Test::RecordProperty("system_difference", text);
    std::cout << "[ DIFFERS  ] " << text << std::endl;
}

// The system's own calls, but for the comparison of the window's context with
// per-monitor v2: answered as Windows documents it for a window made by a thread of
// that awareness.
class WindowOfThreadCalls final : public WindowFrameCalls {
  public:
    explicit WindowOfThreadCalls(const User32& u) : u_(u) {}
    bool available() override { return u_.complete(); }
    HANDLE windowContext(HWND window) override { return u_.windowContext(window); }
    BOOL contextsEqual(HANDLE, HANDLE b) override { return u_.equal(u_.threadContext(), b); }
    BOOL adjustForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) override {
        return u_.adjust(rect, style, menu, exStyle, dpi);
    }

  private:
    const User32& u_;
};

class DpiOnThisSystemTest : public WithTestForm<> {
  protected:
    static void SetUpTestSuite() {
        // Before any window of the process, as the program does it.
        declareDpiAwareness();
    }
    void SetUp() override {
        if (!u.complete()) {
            GTEST_SKIP() << "user32 lacks the per-monitor calls (Windows before 10 1607)";
        }
        WithTestForm::SetUp();
    }

    // True where the declaration made this thread per-monitor v2.
    bool threadIsV2() const { return u.equal(u.threadContext(), PerMonitorAwareV2Context) != 0; }

    User32 u;
};

TEST_F(DpiOnThisSystemTest, DeclarationMakesThreadAndWindowPerMonitorAware) {
    const HANDLE thread = u.threadContext();
    EXPECT_EQ(u.awareness(thread), PerMonitorAwareness);
    const HANDLE window = u.windowContext(form->Handle());
    EXPECT_EQ(u.awareness(window), PerMonitorAwareness);
    RecordProperty("thread_context_is_v2", threadIsV2() ? "yes" : "no");
    // A window takes the awareness of the thread that made it, v2 included.
    if (threadIsV2() && !u.equal(window, PerMonitorAwareV2Context)) {
        noteDifference("the thread is per-monitor v2, yet its window's context does not compare "
                       "equal to PER_MONITOR_AWARE_V2 (it equals PER_MONITOR_AWARE: " +
                       std::string(u.equal(window, PerMonitorAwareContext) ? "yes" : "no") +
                       "); the program then keeps the window's present frame");
    }
}

// The size asked for at the window's own dpi is the size it has: the frame
// AdjustWindowRectExForDpi gives for a v2 window is the one drawn around it.
TEST_F(DpiOnThisSystemTest, FrameAtTheWindowsDpiIsTheOneDrawn) {
    const HWND hwnd = form->Handle();
    RECT outer{};
    RECT inner{};
    ASSERT_TRUE(::GetWindowRect(hwnd, &outer));
    ASSERT_TRUE(::GetClientRect(hwnd, &inner));
    const int dpi = windowDpi(hwnd);
    // Started by StartedAtAnotherDpi, at the dpi it names.
    if (const char* wanted = std::getenv("QDX_STARTED_AT_DPI")) {
        ASSERT_EQ(dpi, std::atoi(wanted)) << "the window is not at the prefix's new dpi";
    }
    WindowOfThreadCalls calls(u);
    SIZE size{};
    ASSERT_TRUE(windowSizeAtDpi(hwnd, {inner.right, inner.bottom}, dpi, size, calls));
    EXPECT_EQ(size.cx, outer.right - outer.left) << "at " << dpi << " dpi";
    EXPECT_EQ(size.cy, outer.bottom - outer.top) << "at " << dpi << " dpi";
    if (!threadIsV2()) {
        noteDifference("the per-monitor v2 declaration was refused: the frame kept, not the "
                       "one AdjustWindowRectExForDpi gives, was checked");
    }
}

// The prefix's display scale, which every Wine process reads as it starts; what was
// there before comes back afterwards.
class PrefixLogPixels {
  public:
    explicit PrefixLogPixels(DWORD dpi) {
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(),
                              nullptr) != ERROR_SUCCESS) {
            key_.reset();
            return;
        }
        DWORD size = sizeof previous_;
        had_ = ::RegQueryValueExA(key_.get(), "LogPixels", nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
        set_ = write(dpi);
    }
    ~PrefixLogPixels() {
        if (key_ && had_) {
            write(previous_);
        } else if (key_) {
            ::RegDeleteValueA(key_.get(), "LogPixels");
        }
    }
    PrefixLogPixels(const PrefixLogPixels&) = delete;
    PrefixLogPixels& operator=(const PrefixLogPixels&) = delete;
    bool set() const { return set_; }

  private:
    bool write(DWORD dpi) const {
        return ::RegSetValueExA(key_.get(), "LogPixels", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) == ERROR_SUCCESS;
    }
    win::unique_hkey key_;
    DWORD previous_ = 96;
    bool had_ = false;
    bool set_ = false;
};

// The same check in a process of its own, started at another scale: there the frame
// at the window's dpi is not the design's.
class StartedAtAnotherDpiTest : public ::testing::TestWithParam<int> {};

TEST_P(StartedAtAnotherDpiTest, FrameAtTheWindowsDpiIsTheOneDrawn) {
    const int dpi = GetParam();
    char self[MAX_PATH];
    ASSERT_NE(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::string command = std::string("\"") + self +
                          "\" --gtest_filter=DpiOnThisSystemTest.FrameAtTheWindowsDpiIsTheOneDrawn";
    PrefixLogPixels scale(static_cast<DWORD>(dpi));
    ASSERT_TRUE(scale.set()) << "cannot write the prefix's LogPixels";
    ASSERT_TRUE(::SetEnvironmentVariableA("QDX_STARTED_AT_DPI", std::to_string(dpi).c_str()));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &info);
    ::SetEnvironmentVariableA("QDX_STARTED_AT_DPI", nullptr);
    ASSERT_TRUE(started) << "error " << ::GetLastError();
    const win::unique_handle process(info.hProcess);
    const win::unique_handle thread(info.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 90000), WAIT_OBJECT_0);
    DWORD code = 1;
    ASSERT_TRUE(::GetExitCodeProcess(process.get(), &code));
    EXPECT_EQ(code, 0u) << "the check at " << dpi << " dpi failed (its output is above)";
}

INSTANTIATE_TEST_SUITE_P(Dpi, StartedAtAnotherDpiTest, ::testing::Values(120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

} // namespace
} // namespace qdx::vcl::test
