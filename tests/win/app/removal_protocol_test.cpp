// Windows' removal protocol for the open adaptor handle, the link's steps answered by
// the run, with the registration calls stood in for: which registrations are made and
// released at each step, whether the adaptor is opened again, and what the window is
// left showing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptor_link.h"
#include "device_notifications.h"
#include "removal_protocol.h"
#include "test_window.h"

using qdx::win::AdaptorHandle;

namespace {

using qdx::win::AdaptorHandleWatch;
using qdx::win::DeviceNotificationCalls;

// The registrations the stand-in made, numbered from 1, and those released.
struct Registrations {
    std::vector<HANDLE> forHandle; // index n-1: the handle registration n was made for
    std::vector<int> released;
};

Registrations* registrations = nullptr;

class StandInCalls final : public DeviceNotificationCalls {
  public:
    HDEVNOTIFY registerFor(HWND, DEV_BROADCAST_HANDLE& filter) override {
        registrations->forHandle.push_back(filter.dbch_handle);
        return reinterpret_cast<HDEVNOTIFY>(
            static_cast<ULONG_PTR>(registrations->forHandle.size()));
    }
    void unregister(HDEVNOTIFY registration) noexcept override {
        registrations->released.push_back(
            static_cast<int>(reinterpret_cast<ULONG_PTR>(registration)));
    }
};
StandInCalls standInCalls;

HDEVNOTIFY registration(int n) {
    return reinterpret_cast<HDEVNOTIFY>(static_cast<ULONG_PTR>(n));
}

// The window's side as the main window does it, on AdaptorHandle; an event object
// stands in for the device.
class StandInWindow final {
  public:
    StandInWindow(AdaptorHandleWatch& watch, HWND window) : watch_(watch), window_(window) {}

    void connect() {
        AdaptorHandle.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        watch_.watch(window_, AdaptorHandle.get());
        present = static_cast<bool>(AdaptorHandle);
    }

    void letGo() {
        AdaptorHandle.reset();
        present = false;
    }
    void connectAgain() {
        ++reopened;
        connect();
    }
    // The run's answer to the step, acted on as the run acts on it.
    std::optional<LRESULT> follow(WPARAM event, LPARAM data) {
        const std::optional<qdx::RunEvent> step = qdx::app::removalEventOf(watch_, event, data);
        if (!step) {
            return std::nullopt;
        }
        const qdx::RunAnswer answer = run.handle(*step);
        if (answer.action == qdx::RunAction::letGoOfAdaptor) {
            letGo();
        } else if (answer.action == qdx::RunAction::connectAgain) {
            connectAgain();
        }
        return answer.agree ? TRUE : BROADCAST_QUERY_DENY;
    }

    qdx::RunModel run;
    bool present = false;
    int reopened = 0;

  private:
    AdaptorHandleWatch& watch_;
    HWND window_;
};

enum class Before { nothing, writing, lostTransfer };

struct Step {
    WPARAM event;
    LRESULT answer;
};

struct Row {
    const char* name;
    Before before;
    std::vector<Step> steps;
    int reopened;
    std::vector<int> released; // registrations released, in order
    int live;                  // the registration in force afterwards; 0 for none
    bool present;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class RemovalProtocolTest : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        registrations = &seen;
        ASSERT_NE(window.get(), nullptr);
    }
    void TearDown() override {
        AdaptorHandle.reset();
        registrations = nullptr;
    }

    Registrations seen;
    qdx::test::TestWindow window;
};

TEST_P(RemovalProtocolTest, FollowsWindowsProtocol) {
    const Row& row = GetParam();
    AdaptorHandleWatch watch(standInCalls);
    StandInWindow form(watch, window.get());
    form.connect();
    const HANDLE first = AdaptorHandle.get();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(seen.forHandle, std::vector<HANDLE>{first});

    if (row.before == Before::writing) {
        form.run.enter(qdx::RunStage::writingAdaptor);
    } else if (row.before == Before::lostTransfer) {
        dropAdaptor(watch);
        form.present = false;
        EXPECT_EQ(AdaptorHandle.get(), nullptr);
    }

    // Windows names the device by the handle registered and by the registration,
    // also once that handle has been closed.
    DEV_BROADCAST_HANDLE record{};
    record.dbch_size = sizeof(record);
    record.dbch_devicetype = DBT_DEVTYP_HANDLE;
    record.dbch_handle = first;
    record.dbch_hdevnotify = registration(1);
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const auto answer = form.follow(row.steps[i].event, reinterpret_cast<LPARAM>(&record));
        ASSERT_TRUE(answer.has_value()) << "not taken as part of the protocol";
        EXPECT_EQ(*answer, row.steps[i].answer);
    }

    EXPECT_EQ(form.reopened, row.reopened);
    EXPECT_EQ(seen.released, row.released);
    EXPECT_EQ(form.present, row.present);
    EXPECT_EQ(static_cast<bool>(AdaptorHandle), row.present);
    if (row.live == 0) {
        // Released: a later query about it is granted and opens nothing.
        EXPECT_FALSE(watch.eventFor(DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&record)));
    } else {
        ASSERT_LE(row.live, static_cast<int>(seen.forHandle.size()));
        // The live registration is for the handle open now.
        EXPECT_EQ(seen.forHandle[row.live - 1], AdaptorHandle.get());
        DEV_BROADCAST_HANDLE current = record;
        current.dbch_handle = nullptr;
        current.dbch_hdevnotify = registration(row.live);
        EXPECT_EQ(watch.eventFor(DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&current)),
                  std::optional<WPARAM>(DBT_DEVICEQUERYREMOVE));
    }
    const std::size_t made = seen.forHandle.size();
    watch.release();
    EXPECT_EQ(seen.released.size(), row.live == 0 ? row.released.size() : row.released.size() + 1)
        << "registrations made: " << made;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemovalProtocolTest,
    ::testing::Values(
        // Refused elsewhere: open again on a new handle with its own registration, the
        // old registration released only once the new one is in place.
        Row{"QueryGrantedThenFailed",
            Before::nothing,
            {{DBT_DEVICEQUERYREMOVE, TRUE}, {DBT_DEVICEQUERYREMOVEFAILED, TRUE}},
            1,
            {1},
            2,
            true},
        Row{"QueryGrantedThenRemoved",
            Before::nothing,
            {{DBT_DEVICEQUERYREMOVE, TRUE}, {DBT_DEVICEREMOVECOMPLETE, TRUE}},
            0,
            {1},
            0,
            false},
        Row{"RemovePendingWithoutQuery",
            Before::nothing,
            {{DBT_DEVICEREMOVEPENDING, TRUE}},
            0,
            {1},
            0,
            false},
        Row{"QueryWhileWriting",
            Before::writing,
            {{DBT_DEVICEQUERYREMOVE, BROADCAST_QUERY_DENY}, {DBT_DEVICEQUERYREMOVEFAILED, TRUE}},
            0,
            {},
            1,
            true},
        // The run's transfers hold the dead handle: it is closed once they return,
        // not under them.
        Row{"RemovedWhileWriting",
            Before::writing,
            {{DBT_DEVICEREMOVECOMPLETE, TRUE}},
            0,
            {1},
            0,
            true},
        // Granted as for any other device, nothing opened: the dropped handle's
        // registration went with it.
        Row{"QueryAfterALostTransfer",
            Before::lostTransfer,
            {{DBT_DEVICEQUERYREMOVE, TRUE}},
            0,
            {1},
            0,
            false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A query about any other handle is no business of the window: granted, nothing opened.
TEST(RemovalProtocol, AQueryAboutAnotherHandleOpensNothing) {
    Registrations seen;
    registrations = &seen;
    qdx::test::TestWindow window;
    AdaptorHandleWatch watch(standInCalls);
    StandInWindow form(watch, window.get());
    form.connect();
    DEV_BROADCAST_HANDLE other{};
    other.dbch_size = sizeof(other);
    other.dbch_devicetype = DBT_DEVTYP_HANDLE;
    other.dbch_handle = reinterpret_cast<HANDLE>(0x7FF0);
    for (const WPARAM event : {DBT_DEVICEQUERYREMOVE, DBT_DEVICEQUERYREMOVEFAILED}) {
        const auto answer = form.follow(event, reinterpret_cast<LPARAM>(&other));
        if (event == DBT_DEVICEQUERYREMOVE) {
            // Windows reads TRUE as granted; only BROADCAST_QUERY_DENY refuses.
            EXPECT_EQ(answer, std::optional<LRESULT>(TRUE));
        } else {
            EXPECT_FALSE(answer) << "left to the general device-change handling";
        }
    }
    EXPECT_EQ(form.reopened, 0);
    EXPECT_TRUE(form.present);
    EXPECT_TRUE(seen.released.empty());
    watch.release();
    AdaptorHandle.reset();
    registrations = nullptr;
}

} // namespace
