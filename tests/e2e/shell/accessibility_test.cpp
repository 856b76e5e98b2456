// What a screen reader gets from the main window: the accessible name, role and
// state of every control, read from outside through oleacc's client objects.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e_support.h"
#include "form1_ids.h"
#include "shell_fixture.h"
#include "uidrive.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

struct Accessible {
    std::optional<std::wstring> name; // nullopt: the object has no name
    long role = 0;
    long state = 0;
};

// The control's OBJID_CLIENT object, as Narrator and NVDA query it.
std::optional<Accessible> readAccessible(HWND control) {
    IAccessible* object = nullptr;
    // __uuidof, not IID_IAccessible: mingw's oleacc import library exports that name
    // as a DLL import, and linked first it resolves to the import thunk's bytes.
    const HRESULT found =
        ::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                     __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(found) || object == nullptr) {
        ADD_FAILURE() << "AccessibleObjectFromWindow: 0x" << std::hex << found;
        return std::nullopt;
    }
    Accessible result;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name != nullptr) {
        result.name = std::wstring(name, ::SysStringLen(name));
    }
    ::SysFreeString(name);
    VARIANT value{};
    if (SUCCEEDED(object->get_accRole(self, &value)) && value.vt == VT_I4) {
        result.role = value.lVal;
    }
    ::VariantClear(&value);
    if (SUCCEEDED(object->get_accState(self, &value)) && value.vt == VT_I4) {
        result.state = value.lVal;
    }
    ::VariantClear(&value);
    object->Release();
    return result;
}

// Wine's oleacc gives every control's client object the generic client role; Windows'
// standard proxies give the role of the control's class.
bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct ControlRow {
    const char* control;
    int id;
    const wchar_t* presentName; // nullptr: no name
    const wchar_t* absentName;
    long role;
};

// Every control of the window. Text painted by a label is its name; the picture,
// which paints no text, is named by its window text.
const ControlRow kControls[] = {
    {"Label2", form1::Label2Id, kWarningText, kWarningText, ROLE_SYSTEM_STATICTEXT},
    {"Label3", form1::Label3Id, kCloseOthersText, kCloseOthersText, ROLE_SYSTEM_STATICTEXT},
    {"Label1", form1::Label1Id, kConnectionStateLabel, kConnectionStateLabel,
     ROLE_SYSTEM_STATICTEXT},
    {"Image1", form1::Image1Id, kPictureName, kPictureName, ROLE_SYSTEM_STATICTEXT},
    {"Label13", form1::Label13Id, kHardwareVersionLabel, kHardwareVersionLabel,
     ROLE_SYSTEM_STATICTEXT},
    {"Label14", form1::Label14Id, L"V300R", nullptr, ROLE_SYSTEM_STATICTEXT},
    {"BitBtn3", form1::BitBtn3Id, kUpgradeButtonText, kUpgradeButtonText, ROLE_SYSTEM_PUSHBUTTON},
    {"Label4", form1::Label4Id, kProgressLabel, kProgressLabel, ROLE_SYSTEM_STATICTEXT},
    {"Label5", form1::Label5Id, nullptr, nullptr, ROLE_SYSTEM_STATICTEXT},
    {"ProgressBar1", form1::ProgressBar1Id, nullptr, nullptr, ROLE_SYSTEM_PROGRESSBAR},
};

struct StateCase {
    const char* name;
    bool present;
};

class AccessibilityTest : public ShellTestWithParam<StateCase> {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        ShellTest::TearDown();
        ::CoUninitialize();
    }
};

TEST_P(AccessibilityTest, EveryControlIsNamedAsShown) {
    const bool present = GetParam().present;
    SimulatorOptions options = namedSimulator(present ? L"a11y-present" : L"a11y-absent");
    options.unplugged = !present;
    ASSERT_NO_FATAL_FAILURE(startShown(options));
    ASSERT_TRUE(present ? waitForPresent(window, L"V300R") : waitForAbsent(window));

    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.control);
        const HWND control = ::GetDlgItem(window, row.id);
        ASSERT_NE(control, nullptr);
        const auto accessible = readAccessible(control);
        ASSERT_TRUE(accessible) << "no client object";
        const wchar_t* expected = present ? row.presentName : row.absentName;
        if (expected == nullptr) {
            EXPECT_FALSE(accessible->name && !accessible->name->empty())
                << uidrive::toUtf8(*accessible->name);
        } else {
            EXPECT_EQ(accessible->name.value_or(L"(none)"), expected);
        }
        if (!(UnderWine() && accessible->role == ROLE_SYSTEM_CLIENT)) {
            EXPECT_EQ(accessible->role, row.role);
        }
    }

    // Present, Upgrade is an ordinary focusable button; absent, it is unavailable the
    // standard way, and the picture is invisible, so a reader does not say "connected".
    const auto upgrade = readAccessible(::GetDlgItem(window, form1::BitBtn3Id));
    const auto picture = readAccessible(::GetDlgItem(window, form1::Image1Id));
    ASSERT_TRUE(upgrade && picture);
    EXPECT_EQ((upgrade->state & STATE_SYSTEM_UNAVAILABLE) != 0, !present);
    EXPECT_EQ((upgrade->state & STATE_SYSTEM_FOCUSABLE) != 0, present);
    EXPECT_EQ((picture->state & STATE_SYSTEM_INVISIBLE) != 0, !present);

    ASSERT_NO_FATAL_FAILURE(finish());
}

INSTANTIATE_TEST_SUITE_P(ConnectionStates, AccessibilityTest,
                         ::testing::Values(StateCase{"Present", true}, StateCase{"Absent", false}),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qdx::e2e::shell
