// AppMessageBox under Wine: owner, the other windows' state while it is open, the
// button it returns and its texts as given.
#include "message_boxes.h"

#include "box_watcher.h"
#include "test_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using qdx::test::BoxSnapshot;
using qdx::test::BoxWatcher;
using qdx::test::TestWindow;
using qdx::vcl::AppMessageBox;

// Two of the three windows start enabled and the third starts disabled. The box has to leave that
// mix as it found it, so the states are read twice: by the watcher while the box is open, and
// directly after it has closed.
TEST(AppMessageBox, OwnedByTheApplicationWindowWithTheOtherWindowsDisabled) {
    const TestWindow application(L"QdxApplication", false);
    const TestWindow visible(L"QdxTestOther", true);
    const TestWindow alreadyDisabled(L"QdxTestOther", true);
    ::EnableWindow(alreadyDisabled.get(), FALSE);

    // No, the answer that keeps the adaptor untouched, must reach the caller.
    BoxWatcher watcher(IDNO, {application.get(), visible.get(), alreadyDisabled.get()});
    // The watcher is made first because this call does not return until the box has been answered.
    const int answer = AppMessageBox(L"text", L"caption", MB_YESNO);
    const BoxSnapshot box = watcher.finish();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(box.owner, application.get());
    // The application window counts too: as owner of a modal box it is disabled for as long as the
    // box is open.
    EXPECT_EQ(box.watchedEnabled, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(::IsWindowEnabled(application.get()));
    EXPECT_TRUE(::IsWindowEnabled(visible.get()));
    EXPECT_FALSE(::IsWindowEnabled(alreadyDisabled.get())) << "enabled a window it did not disable";
}

// An application window of another thread is not this thread's application.
TEST(AppMessageBox, WithoutAnApplicationWindowOnThisThreadTheBoxHasNoOwner) {
    // Written by the second thread and read by this one, hence atomic.
    std::atomic<HWND> foreign{nullptr};
    std::atomic<DWORD> foreignThread{0};
    std::thread elsewhere([&] {
        const TestWindow window(L"QdxApplication", false);
        foreignThread = ::GetCurrentThreadId();
        // Stored after the thread id, because the loop below waits for this value: once it is set,
        // the id can be read too. By then the window's creation has also given the thread the
        // message queue that WM_QUIT is posted to.
        foreign = window.get();
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT, which ends the loop. The window is then destroyed on
        // the thread that created it, as DestroyWindow requires.
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
    });
    while (foreign.load() == nullptr) {
        ::Sleep(10);
    }
    const TestWindow visible(L"QdxTestOther", true);

    BoxWatcher watcher(IDOK, {visible.get()});
    const int result = AppMessageBox(L"text", L"caption", MB_OK);
    const BoxSnapshot box = watcher.finish();
    ::PostThreadMessageW(foreignThread, WM_QUIT, 0, 0);
    elsewhere.join();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.watchedEnabled, std::vector<bool>{false});
    EXPECT_TRUE(::IsWindowEnabled(visible.get()));
}

// The texts mix Greek, Chinese, Latin and Cyrillic letters, so a detour through a narrow code page
// such as 1252 would show as a difference.
TEST(AppMessageBox, ShowsTextCaptionAndIconAsGiven) {
    const TestWindow application(L"QdxApplication", false);
    const std::wstring text = L"Ωmega 中文 ä\r\nsecond line";
    const std::wstring caption = L"Заголовок 标题";
    BoxWatcher watcher(IDOK);
    AppMessageBox(text.c_str(), caption.c_str(), MB_ICONERROR);
    const BoxSnapshot box = watcher.finish();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    // LoadIcon returns a shared handle for a predefined icon, so comparing handles is enough.
    EXPECT_EQ(box.icon, ::LoadIcon(nullptr, IDI_ERROR));
    EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
}

} // namespace
