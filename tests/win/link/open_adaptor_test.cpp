// The discovery's branches through a scripted SetupApi: which calls it makes with
// which arguments, what it leaves in the caption, and what it returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "adaptor_link.h"
#include "fake_setup_api.h"
#include "handle_port.h"
#include "temp_file.h"
#include "test_window.h"

using qdx::win::AdaptorHandle;
using qdx::win::ConnectAdaptor;
using qdx::win::OpenAdaptor;

namespace {

using qdx::test::fakeSetupApi;
using qdx::test::fakeSetupCalls;
using qdx::test::FakeSetupScript;
using qdx::test::TestWindow;
using qdx::test::TestWindowCaption;

// Drives the discovery with scripted outcomes and checks three things: the calls it made, the
// window caption and the global AdaptorHandle. Each call of fakeSetupApi installs a script and
// clears the recorded calls, so the counts read afterwards belong to the latest search.
// OpenAdaptor is tested for its queries, ConnectAdaptor also for replacing the handle of an
// earlier connection. AdaptorHandle is shared by the tests, so the fixture empties it after each
// one.
constexpr DWORD FixedPart = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);

class OpenAdaptorTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the window
    // without checking it.
    void SetUp() override { ASSERT_NE(window.get(), nullptr); }
    void TearDown() override { AdaptorHandle.reset(); }

    TestWindow window;
};

// Every way the search finds nothing: the adaptor counts as absent and, except for
// a failing detail query, leaves no trace.
struct CallCounts {
    // Filled by position: {1, 1, 0, 1} is one enumeration, one size query, no detail query and one
    // release of the set.
    int enumerations;
    int sizeQueries;
    int detailQueries;
    int destroys;
};

struct AbsentCase {
    const char* name;
    CallCounts calls;
    const char* caption; // nullptr: untouched
    FakeSetupScript script;
};

TEST_F(OpenAdaptorTest, EveryFailedSearchIsAnAbsentAdaptor) {
    // The rows follow the search from its first call to its last, so each stops one step later or
    // for another reason. Sizes below FixedPart end it before the detail query; the set is still
    // released. The large figures separate unsigned from signed output: 0xE000020B is 3758096907,
    // but would read -536870389 if signed.
    const AbsentCase cases[] = {
        {"no set", {0, 0, 0, 0}, nullptr, {.giveSet = false}},
        {"no interface", {1, 0, 0, 1}, nullptr, {.giveInterface = false}},
        {"device gone, no size", {1, 1, 0, 1}, nullptr, {.reportedSize = 0}},
        {"size of the size field only", {1, 1, 0, 1}, nullptr, {.reportedSize = 4}},
        {"one byte short of the fixed part",
         {1, 1, 0, 1},
         nullptr,
         {.reportedSize = FixedPart - 1}},
        {"detail query fails",
         {1, 1, 1, 1},
         "122,90",
         {.reportedSize = 90, .detailError = 122, .sizeAfterFailure = 90}},
        {"large numbers stay unsigned",
         {1, 1, 1, 1},
         "3758096907,4294967295",
         {.reportedSize = 90, .detailError = 0xE000020Bu, .sizeAfterFailure = 0xFFFFFFFFu}},
        {"path that does not open",
         {1, 1, 1, 1},
         nullptr,
         {.reportedSize = 64, .detailSucceeds = true, .devicePath = "Z:\\no\\such\\device"}},
    };
    for (const AbsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetWindowTextA(window.get(), TestWindowCaption);
        // An event stands in for the handle of an earlier connection; any kernel handle will do,
        // as the test only checks that it gets closed.
        AdaptorHandle.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ASSERT_NE(AdaptorHandle.get(), nullptr);
        // The raw value is kept because the connect empties AdaptorHandle, and the check below
        // needs the old number.
        const HANDLE previous = AdaptorHandle.get();

        EXPECT_FALSE(ConnectAdaptor(fakeSetupApi(c.script), window.get()));

        EXPECT_EQ(AdaptorHandle.get(), nullptr);
        DWORD flags = 0;
        // The query fails for a value that is no longer an open handle, which shows that the
        // connect closed it.
        EXPECT_FALSE(::GetHandleInformation(previous, &flags)) << "old handle left open";
        const auto& calls = fakeSetupCalls();
        EXPECT_EQ(calls.getClassDevs, 1);
        EXPECT_TRUE(calls.classDevsArgsRight);
        EXPECT_EQ(calls.enumInterfaces, c.calls.enumerations);
        EXPECT_EQ(calls.sizeQueries, c.calls.sizeQueries);
        EXPECT_EQ(calls.detailQueries, c.calls.detailQueries);
        EXPECT_EQ(calls.destroys, c.calls.destroys);
        // Without a set there is nothing to release, so the first row expects no destroy call and
        // skips this check.
        if (c.calls.destroys > 0) {
            EXPECT_TRUE(calls.destroyedTheSet);
        }
        EXPECT_EQ(window.caption(), c.caption != nullptr ? c.caption : TestWindowCaption);
    }
}

TEST_F(OpenAdaptorTest, QueriesCarryThePlatformRecordSizesAndTheReportedBufferSize) {
    // FixedPart is the smallest size that still leads to a detail query; one byte less is among
    // the failed searches above.
    for (const DWORD reported : {FixedPart, DWORD{90}, DWORD{4096}}) {
        SCOPED_TRACE(reported);
        EXPECT_FALSE(OpenAdaptor(fakeSetupApi({.reportedSize = reported}), window.get()));
        const auto& calls = fakeSetupCalls();
        EXPECT_TRUE(calls.enumArgsRight);
        EXPECT_EQ(calls.interfaceRecordSize, sizeof(SP_DEVICE_INTERFACE_DATA));
        EXPECT_TRUE(calls.sizeQueryArgsRight);
        // The record size stays that of the fixed structure while the buffer size follows the
        // report: for 4096 the query sees sizeof the structure in cbSize and 4096 beside it.
        EXPECT_EQ(calls.detailRecordSize, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
        EXPECT_EQ(calls.detailBufferSize, reported);
        // The same for each size, since the caption shows the script's default error,
        // ERROR_INSUFFICIENT_BUFFER or 122, and the size left after the failure, 90.
        EXPECT_EQ(window.caption(), "122,90");
    }
}

TEST_F(OpenAdaptorTest, OpensTheReportedPathForSharedReadAndWrite) {
    qdx::test::TempFile device;
    ASSERT_FALSE(device.path().empty());
    // The bytes before the path, the path itself and its terminating zero: with the path at offset
    // 4 and 20 characters long, this is 25.
    const DWORD size = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                          device.path().size() + 1);

    ASSERT_TRUE(ConnectAdaptor(
        fakeSetupApi({.reportedSize = size, .detailSucceeds = true, .devicePath = device.path()}),
        window.get()));
    ASSERT_NE(AdaptorHandle.get(), nullptr);
    ASSERT_NE(AdaptorHandle.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(fakeSetupCalls().destroys, 1);
    EXPECT_EQ(window.caption(), TestWindowCaption);

    // Shared: another opener with the same sharing still gets in.
    qdx::win::unique_hfile other(::CreateFileA(device.path().c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(other.is_valid());
    // Writable and readable, synchronously.
    const std::uint8_t bytes[] = {0x9C, 0xA5, 0, 0, 0, 0, 1, 0, 0, 0};
    qdx::win::HandlePort port(AdaptorHandle.get());
    const qdx::IoResult written = port.write(bytes, sizeof bytes);
    EXPECT_TRUE(written.complete(sizeof bytes));
    // Goes back to the start so that no position left by the write decides what is read. Success
    // returns the new position, 0, so the check compares with the error value and not with zero.
    ASSERT_NE(::SetFilePointer(AdaptorHandle.get(), 0, nullptr, FILE_BEGIN),
              INVALID_SET_FILE_POINTER);
    std::uint8_t back[sizeof bytes] = {};
    EXPECT_TRUE(port.read(back, sizeof back).complete(sizeof bytes));
    // Built from iterators, so the zero bytes are compared too; a string made from a plain pointer
    // would end at the first of them.
    EXPECT_EQ(std::string(std::begin(back), std::end(back)),
              std::string(std::begin(bytes), std::end(bytes)));
}

TEST_F(OpenAdaptorTest, CaptionFromAFailedDetailQueryStaysThroughLaterConnects) {
    qdx::test::TempFile device;
    ASSERT_FALSE(device.path().empty());
    EXPECT_FALSE(
        ConnectAdaptor(fakeSetupApi({.detailError = 122, .sizeAfterFailure = 90}), window.get()));
    ASSERT_EQ(window.caption(), "122,90");

    // 512 bytes are more than the path needs: a name of at most MAX_PATH, 260, plus the size field
    // still fits.
    const FakeSetupScript opens{
        .reportedSize = 512, .detailSucceeds = true, .devicePath = device.path()};
    // Two successful connects and two searches that stop before the detail query follow. None of
    // them may clear or replace the caption.
    EXPECT_TRUE(ConnectAdaptor(fakeSetupApi(opens), window.get()));
    EXPECT_FALSE(ConnectAdaptor(fakeSetupApi({.giveInterface = false}), window.get()));
    EXPECT_FALSE(ConnectAdaptor(fakeSetupApi({.reportedSize = 0}), window.get()));
    EXPECT_TRUE(ConnectAdaptor(fakeSetupApi(opens), window.get()));
    EXPECT_EQ(window.caption(), "122,90");

    // Only the next failure of that query rewrites it.
    EXPECT_FALSE(
        ConnectAdaptor(fakeSetupApi({.detailError = 1784, .sizeAfterFailure = 97}), window.get()));
    EXPECT_EQ(window.caption(), "1784,97");
}

} // namespace
