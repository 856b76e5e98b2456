// Keyboard use of a form as of a dialog: the focus goes to the first enabled tab
// stop, Tab moves it and skips disabled controls, Space and Enter press the
// focused button through its click (and its disabled guard), and the focus comes
// back when the form is activated again.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "bit_btn.h"
#include "form.h"
#include "label.h"
#include "test_form.h"

namespace qdx::vcl::test {
namespace {

class TNavigationForm : public TForm {
  public:
    explicit TNavigationForm(TApplication& application)
        : TForm(application, TestDesign()),
          Caption(*this, {.Id = 20, .Left = 10, .Top = 10, .Caption = "keys", .Font = {}}),
          First(*this, {.Id = 21, .Bounds = {10, 40, 73, 25}, .Caption = "First"}),
          Second(*this, {.Id = 22, .Bounds = {10, 80, 73, 25}, .Caption = "Second"}),
          Third(*this, {.Id = 23, .Bounds = {10, 120, 73, 25}, .Caption = "Third"}) {
        First.OnClick = Bind(this, &TNavigationForm::Clicked);
        Second.OnClick = Bind(this, &TNavigationForm::Clicked);
        Third.OnClick = Bind(this, &TNavigationForm::Clicked);
    }

    void Clicked(TObject* sender) { clicks.push_back(static_cast<TBitBtn*>(sender)->Id()); }

    TLabel Caption;
    TBitBtn First;
    TBitBtn Second;
    TBitBtn Third;
    std::vector<int> clicks;
};

class NavigationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<TApplication>(::GetModuleHandleA(nullptr));
        app->Initialize();
        app->CreateForm(form);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->Handle(), nullptr);
    }

    // Shown and active in this thread, whichever process has the foreground now:
    // other test processes may show their windows meanwhile.
    void ShowActive() {
        form->Show();
        ::SetActiveWindow(form->Handle());
        app->ProcessMessages();
    }

    // A key as the system queues it for the focused window, then the loop's turn.
    void Key(WORD key) {
        const HWND focus = ::GetFocus();
        ASSERT_NE(focus, nullptr);
        ::PostMessageA(focus, WM_KEYDOWN, key, 1);
        ::PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
        app->ProcessMessages();
    }

    std::unique_ptr<TApplication> app;
    TNavigationForm* form = nullptr;
};

TEST_F(NavigationTest, ShowingTheFormFocusesTheFirstEnabledTabStop) {
    form->First.SetEnabled(false);
    ShowActive();
    EXPECT_EQ(::GetFocus(), form->Second.Handle());
    EXPECT_NE(::SendMessageA(form->Second.Handle(), BM_GETSTATE, 0, 0) & BST_FOCUS, 0);
}

TEST_F(NavigationTest, TabSkipsDisabledControlsAndWrapsAround) {
    form->Second.SetEnabled(false);
    ShowActive();
    ASSERT_EQ(::GetFocus(), form->First.Handle());
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), form->Third.Handle());
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), form->First.Handle());
    EXPECT_TRUE(form->clicks.empty());
}

TEST_F(NavigationTest, SpaceAndEnterPressTheFocusedButtonOnlyWhileItIsEnabled) {
    ShowActive();
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), form->Second.Handle());
    Key(VK_SPACE);
    Key(VK_RETURN);
    EXPECT_EQ(form->clicks, (std::vector<int>{22, 22}));
    // Escape is no key of this form: it neither presses nor closes anything.
    Key(VK_ESCAPE);
    EXPECT_EQ(form->clicks.size(), 2u);
    EXPECT_FALSE(app->Terminated());

    // The click's guard holds for keys too: the only button, disabled with keys
    // on their way, is not pressed by them.
    form->First.SetEnabled(false);
    form->Third.SetEnabled(false);
    ::PostMessageA(form->Second.Handle(), WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageA(form->Second.Handle(), WM_KEYDOWN, VK_SPACE, 1);
    ::PostMessageA(form->Second.Handle(), WM_KEYUP, VK_SPACE, 0xC0000001);
    form->Second.SetEnabled(false);
    app->ProcessMessages();
    EXPECT_EQ(form->clicks.size(), 2u);
}

TEST_F(NavigationTest, DisablingTheFocusedButtonMovesTheFocusOnOrToTheForm) {
    ShowActive();
    ASSERT_EQ(::GetFocus(), form->First.Handle());
    form->First.SetEnabled(false);
    EXPECT_EQ(::GetFocus(), form->Second.Handle());
    form->Third.SetEnabled(false);
    form->Second.SetEnabled(false);
    // No control can take it: the form keeps the keys, so Tab still works once
    // a control is enabled again.
    EXPECT_EQ(::GetFocus(), form->Handle());
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), form->Handle());
    form->Third.SetEnabled(true);
    EXPECT_EQ(::GetFocus(), form->Handle());
    Key(VK_TAB);
    EXPECT_EQ(::GetFocus(), form->Third.Handle());
}

TEST_F(NavigationTest, ActivatingTheFormAgainGivesTheFocusBackWhereItWas) {
    ShowActive();
    Key(VK_TAB);
    Key(VK_TAB);
    ASSERT_EQ(::GetFocus(), form->Third.Handle());

    // Another window of the thread takes over, as a message box does, and goes.
    qdx::win::unique_hwnd other(::CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0,
                                                  50, 50, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(other);
    ::SetActiveWindow(other.get());
    app->ProcessMessages();
    ASSERT_NE(::GetFocus(), form->Third.Handle());
    other.reset();
    ::SetActiveWindow(form->Handle());
    app->ProcessMessages();
    EXPECT_EQ(::GetFocus(), form->Third.Handle());

    // A control that can no longer take the focus gives way to the first that can.
    ::SetActiveWindow(nullptr);
    form->Third.SetEnabled(false);
    ::SetActiveWindow(form->Handle());
    app->ProcessMessages();
    EXPECT_EQ(::GetFocus(), form->First.Handle());
}

TEST_F(NavigationTest, FocusControlFocusesNowOnlyWhileTheFormIsActive) {
    ShowActive();
    ASSERT_EQ(::GetFocus(), form->First.Handle());
    form->FocusControl(form->Third);
    EXPECT_EQ(::GetFocus(), form->Third.Handle());

    // Another window of the thread is active: the form is not brought back, and the
    // control has the focus once the form is activated again.
    qdx::win::unique_hwnd other(::CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0,
                                                  50, 50, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(other);
    ::SetActiveWindow(other.get());
    app->ProcessMessages();
    form->FocusControl(form->Second);
    app->ProcessMessages();
    EXPECT_EQ(::GetActiveWindow(), other.get());
    EXPECT_NE(::GetFocus(), form->Second.Handle());
    other.reset();
    ::SetActiveWindow(form->Handle());
    app->ProcessMessages();
    EXPECT_EQ(::GetFocus(), form->Second.Handle());

    // A disabled control cannot take it: the focus stays where it is.
    form->Third.SetEnabled(false);
    form->FocusControl(form->Third);
    EXPECT_EQ(::GetFocus(), form->Second.Handle());
}

} // namespace
} // namespace qdx::vcl::test
