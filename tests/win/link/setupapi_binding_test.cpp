// The controller binds the four operations at run time and frees the library
// again; a binding that is not whole counts as no binding.
#include <gtest/gtest.h>

#include "adaptor_link.h"
#include "fake_setup_api.h"
#include "hid_device_controller.h"
#include "test_window.h"

using qdx::win::AdaptorHandle;
using qdx::win::ConnectAdaptor;
using qdx::win::OpenAdaptor;
using qdx::win::TJvHidDeviceController;

namespace {

template <typename Fn> const void* asAddress(Fn fn) {
    return reinterpret_cast<const void*>(fn);
}

bool noneBound(const qdx::win::SetupApi& api) {
    return api.GetClassDevs == nullptr && api.EnumDeviceInterfaces == nullptr &&
           api.GetDeviceInterfaceDetail == nullptr && api.DestroyDeviceInfoList == nullptr;
}

TEST(SetupApiBinding, ControllerBindsAllFourAndFreesTheLibraryWhenDestroyed) {
    // This test program imports nothing from setupapi.dll, so the controller's
    // reference is the only one.
    ASSERT_EQ(::GetModuleHandleA("setupapi.dll"), nullptr);
    {
        TJvHidDeviceController controller;
        const HMODULE loaded = ::GetModuleHandleA("setupapi.dll");
        ASSERT_NE(loaded, nullptr);
        const qdx::win::SetupApi& api = controller.SetupApi();
        EXPECT_TRUE(api.bound());
        EXPECT_EQ(asAddress(api.GetClassDevs),
                  asAddress(::GetProcAddress(loaded, "SetupDiGetClassDevsA")));
        EXPECT_EQ(asAddress(api.EnumDeviceInterfaces),
                  asAddress(::GetProcAddress(loaded, "SetupDiEnumDeviceInterfaces")));
        EXPECT_EQ(asAddress(api.GetDeviceInterfaceDetail),
                  asAddress(::GetProcAddress(loaded, "SetupDiGetDeviceInterfaceDetailA")));
        EXPECT_EQ(asAddress(api.DestroyDeviceInfoList),
                  asAddress(::GetProcAddress(loaded, "SetupDiDestroyDeviceInfoList")));
    }
    EXPECT_EQ(::GetModuleHandleA("setupapi.dll"), nullptr);
}

TEST(SetupApiBinding, ModuleWithoutTheOperationsBindsNothing) {
    EXPECT_TRUE(noneBound(qdx::win::bindSetupApi(nullptr)));
    // kernel32 exports none of the four.
    EXPECT_TRUE(noneBound(qdx::win::bindSetupApi(::GetModuleHandleA("kernel32.dll"))));
}

// A set with one operation missing is never called: the discovery makes no call
// through the other three and finds no adaptor. The whole set is the control: it
// is called.
TEST(SetupApiBinding, AHalfBoundSetIsNeverCalled) {
    qdx::test::TestWindow window;
    ASSERT_NE(window.get(), nullptr);
    const qdx::test::FakeSetupScript script;
    ASSERT_FALSE(OpenAdaptor(qdx::test::fakeSetupApi(script), window.get()));
    ASSERT_EQ(qdx::test::fakeSetupCalls().getClassDevs, 1);
    // The control's failing detail query leaves its figures in the caption.
    ::SetWindowTextA(window.get(), qdx::test::TestWindowCaption);

    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        qdx::win::SetupApi api = qdx::test::fakeSetupApi(script);
        switch (missing) {
        case 0:
            api.GetClassDevs = nullptr;
            break;
        case 1:
            api.EnumDeviceInterfaces = nullptr;
            break;
        case 2:
            api.GetDeviceInterfaceDetail = nullptr;
            break;
        default:
            api.DestroyDeviceInfoList = nullptr;
            break;
        }
        EXPECT_FALSE(OpenAdaptor(api, window.get()));
        const qdx::test::FakeSetupCalls& calls = qdx::test::fakeSetupCalls();
        EXPECT_EQ(calls.getClassDevs + calls.enumInterfaces + calls.sizeQueries +
                      calls.detailQueries + calls.destroys,
                  0);
        EXPECT_EQ(window.caption(), qdx::test::TestWindowCaption);
    }
}

TEST(SetupApiBinding, UnboundOperationsMeanNoAdaptorAndNoCrash) {
    qdx::test::TestWindow window;
    ASSERT_NE(window.get(), nullptr);
    const qdx::win::SetupApi unbound;
    AdaptorHandle.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const HANDLE previous = AdaptorHandle.get();
    ASSERT_NE(previous, nullptr);

    EXPECT_FALSE(OpenAdaptor(unbound, window.get()));
    EXPECT_FALSE(ConnectAdaptor(unbound, window.get()));

    EXPECT_EQ(AdaptorHandle.get(), nullptr);
    DWORD flags = 0;
    EXPECT_FALSE(::GetHandleInformation(previous, &flags)) << "a connect closes the old handle";
    EXPECT_EQ(window.caption(), qdx::test::TestWindowCaption);
}

} // namespace
