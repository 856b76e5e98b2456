// Device notifications with their real structures, sent to the program's window as
// Windows sends them: the adaptor's interface arriving after a device-nodes change
// that came too early, and Windows asking whether the open adaptor may be removed,
// during the test sessions and programming, while the success box waits and when idle.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "matrix_table.h"
#include "removal_records.h"
#include "row_fixture.h"
#include "run_driver.h"
#include "run_fixture.h"
#include "sibling_window.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;

constexpr LRESULT Granted = TRUE;
// The adaptor's interface class, as its driver registers it.
constexpr GUID AdaptorGuid = {
    0x1B65BEDD, 0x1D6A, 0x11D6, {0x80, 0x7D, 0x82, 0xB3, 0xDA, 0xB6, 0xC6, 0x25}};
constexpr wchar_t AdaptorPath[] =
    L"\\\\?\\qdxsim#device#0000#{1b65bedd-1d6a-11d6-807d-82b3dab6c625}";

// The answer to a WM_DEVICECHANGE sent to `form`; nullopt when it is not handled in time.
// Wine copies the DEV_BROADCAST_* record to the other process for the event codes
// with the 0x8000 bit, as Windows does.
std::optional<LRESULT> sendDeviceChange(HWND form, WPARAM event, const void* data) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(form, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data),
                               SMTO_NORMAL, 10000, &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

// The interface record Windows sends at an arrival: the class and the device path.
std::vector<BYTE> interfaceRecord() {
    const std::wstring path = AdaptorPath;
    std::vector<BYTE> bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) +
                            path.size() * sizeof(wchar_t));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    record->dbcc_size = static_cast<DWORD>(bytes.size());
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = AdaptorGuid;
    std::copy(path.begin(), path.end(), record->dbcc_name);
    return bytes;
}

bool shownPresent(HWND form) {
    const e2e::WindowState w = e2e::readWindow(form);
    return w.read && w.imageVisible && w.buttonEnabled && w.label14 == AdaptorVersion;
}

bool shownAbsent(HWND form) {
    const e2e::WindowState w = e2e::readWindow(form);
    return w.read && !w.imageVisible && !w.buttonEnabled && w.label14.empty();
}

std::string windowText(HWND form) {
    return shownPresent(form) ? "present" : (shownAbsent(form) ? "absent" : "mixed");
}

// A row that must end with the adaptor shown present: notes the window, then closes
// the program, which must end with 0.
void endPresentRow(HWND form, e2e::Program& program, RowFigures& figures) {
    figures.window = windowText(form);
    figures.windowMismatch = shownPresent(form) ? 0 : 1;
    e2e::RunOutcome run;
    e2e::closeProgram(form, program, run);
    figures.crashesOrHangs = run.exitCode == 0u ? 0 : 1;
    EXPECT_EQ(run.exitCode, 0u);
}

e2e::SimulatorOptions options(const wchar_t* name) {
    e2e::SimulatorOptions o;
    o.name = name;
    o.flashIn = oldFlashFile(L"dn-old-flash.bin");
    return o;
}

// One upgrade's outcome, traffic and flash.
struct UpgradeResult {
    e2e::RunOutcome run;
    std::vector<e2e::TrafficLine> traffic;
    std::string flash;
};

class DeviceNotificationTest : public e2e::RunTest {
  protected:
    void SetUp() override { clearLeftovers(); }

    // The program connected to a fresh simulator, and the value of its adaptor handle;
    // false, with the reason reported, when the window or the handle is not found.
    bool connect(const e2e::SimulatorOptions& o) {
        startProgram(o);
        if (window == nullptr) {
            return false;
        }
        if (!sim->hasSeen("opened 1") && !sim->waitForEvent("opened 1")) {
            ADD_FAILURE() << "the simulator never saw the program open it";
            return false;
        }
        adaptor = e2e::findAdaptorHandle(program->process().handle(), sim->pid());
        if (adaptor == nullptr) {
            ADD_FAILURE() << "the program's adaptor handle was not found";
            return false;
        }
        return true;
    }

    // One upgrade with a fresh simulator and program, both ended after it; `makeTick`
    // gives what runs while it goes on.
    template <typename MakeTick> UpgradeResult upgradeWith(const wchar_t* name, MakeTick makeTick) {
        UpgradeResult result;
        startProgram(options(name));
        if (window != nullptr) {
            e2e::runUpgrade(window, *program, result.run, makeTick(window, *program, *sim));
            e2e::closeProgram(window, *program, result.run);
            sim->stop();
            result.traffic = sim->trafficLines();
            result.flash = flashClass(sim->flashOut());
        }
        program.reset();
        sim.reset();
        window = nullptr;
        return result;
    }

    HANDLE adaptor = nullptr;
};

TEST_F(DeviceNotificationTest, InterfaceArrivalAfterAnEarlyNodesChangeShowsPresent) {
    MatrixSection table("7-device-notifications-arrival");
    RowFigures figures;
    figures.row = "interface arrival after an early nodes change";
    e2e::SimulatorOptions o = options(L"dn-arrival");
    o.unplugged = true;
    sim.emplace(o);
    program.emplace();
    window = program->mainWindow();
    ASSERT_NE(window, nullptr);
    e2e::Simulator& simulator = *sim;
    const HWND form = window;
    ASSERT_TRUE(ud::waitUntil([&] { return shownAbsent(form); }, 10s));

    // The general message comes before the interface is there: still absent.
    EXPECT_EQ(sendDeviceChange(form, DBT_DEVNODES_CHANGED, nullptr), 0);
    EXPECT_TRUE(shownAbsent(form));
    ASSERT_TRUE(simulator.send("plug quiet"));
    ASSERT_TRUE(simulator.waitForEvent("plugged"));
    // Nothing told the window yet: answering WM_NULL, it still shows absent.
    ASSERT_TRUE(::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr));
    EXPECT_TRUE(shownAbsent(form));

    const std::vector<BYTE> arrival = interfaceRecord();
    EXPECT_EQ(sendDeviceChange(form, DBT_DEVICEARRIVAL, arrival.data()), 0);
    EXPECT_TRUE(shownPresent(form)) << windowText(form);
    EXPECT_TRUE(simulator.hasSeen("opened 1") || simulator.waitForEvent("opened 1"));

    endPresentRow(form, *program, figures);
    table.add(figures);
}

// A pass of the run, by the phase text that shows it.
struct Pass {
    const char* name;
    const char* testName;
    const wchar_t* label5;
};

void PrintTo(const Pass& pass, std::ostream* os) {
    *os << pass.name;
}

class RemovalQueryDuringAPass : public DeviceNotificationTest,
                                public ::testing::WithParamInterface<Pass> {};

TEST_P(RemovalQueryDuringAPass, IsRefusedAndTheUpgradeFinishes) {
    const Pass& pass = GetParam();
    MatrixSection table(std::string("7-device-notifications-query-busy-") + pass.testName);
    // The undisturbed run, the reference for the traffic.
    const UpgradeResult plain =
        upgradeWith(L"dn-plain", [](HWND, e2e::Program&, e2e::Simulator&) { return e2e::Tick{}; });
    ASSERT_EQ(plain.run.count(e2e::BoxKind::success), 1);
    ASSERT_FALSE(plain.traffic.empty());

    std::optional<LRESULT> answer;
    HANDLE adaptor = nullptr;
    const UpgradeResult queried = upgradeWith(
        L"dn-query-busy", [&](HWND form, e2e::Program& running, e2e::Simulator& simulator) {
            adaptor = e2e::findAdaptorHandle(running.process().handle(), simulator.pid());
            return e2e::Tick([form, adaptor, &answer, label5 = pass.label5] {
                if (answer || adaptor == nullptr ||
                    e2e::controlTextNow(form, qdx::form1::Label5Id) != label5) {
                    return;
                }
                const DEV_BROADCAST_HANDLE query = removalRecordOf(adaptor);
                answer = sendDeviceChange(form, DBT_DEVICEQUERYREMOVE, &query);
            });
        });

    ASSERT_NE(adaptor, nullptr) << "the program's adaptor handle was not found";
    ASSERT_TRUE(answer) << "the query was never answered during the pass";
    EXPECT_EQ(*answer, BROADCAST_QUERY_DENY);
    EXPECT_EQ(queried.run.count(e2e::BoxKind::success), 1);
    EXPECT_EQ(queried.flash, "image");
    EXPECT_TRUE(queried.traffic == plain.traffic)
        << "the traffic differs from an undisturbed run: " << queried.traffic.size() << " against "
        << plain.traffic.size() << " lines";
    EXPECT_FALSE(queried.run.temporaryFileAfter);

    RowFigures figures;
    figures.row = std::string("removal query, ") + pass.name;
    figures.observed = queried.run.count(e2e::BoxKind::success) == 1 ? "success" : "no success";
    figures.flash = queried.flash;
    figures.traffic = queried.traffic == plain.traffic ? "as undisturbed" : "differs";
    figures.window = *answer == BROADCAST_QUERY_DENY ? "refused" : "granted";
    figures.expectationsMet = *answer == BROADCAST_QUERY_DENY && queried.traffic == plain.traffic;
    figures.crashesOrHangs = queried.run.exitCode == 0u ? 0 : 1;
    table.add(figures);
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, RemovalQueryDuringAPass,
    ::testing::Values(Pass{"test sessions", "TestSessions", qdx::e2e::kTestingPhase},
                      Pass{"programming", "Programming", qdx::e2e::kProgramPhase}),
    [](const auto& info) { return std::string(info.param.testName); });

// "Safely Remove Hardware" while the box says to remove the adaptor: granted, the
// handle closed, and the window shows the adaptor absent once the run has ended.
TEST_F(DeviceNotificationTest, RemovalQueryAtTheSuccessBoxIsGranted) {
    MatrixSection table("7-device-notifications-query-success-box");
    ASSERT_TRUE(connect(options(L"dn-query-success-box")));
    e2e::Simulator& simulator = *sim;
    const HWND form = window;

    std::optional<LRESULT> answer;
    bool closeSeen = false;
    e2e::RunHooks hooks;
    hooks.onBox = [&](const e2e::BoxSeen& box, HWND) {
        if (box.kind != e2e::BoxKind::success || answer) {
            return;
        }
        const DEV_BROADCAST_HANDLE query = removalRecordOf(adaptor);
        answer = sendDeviceChange(form, DBT_DEVICEQUERYREMOVE, &query);
        closeSeen = simulator.waitForEvent("closed 1");
    };
    e2e::RunOutcome run;
    e2e::runUpgrade(form, *program, run, hooks);
    const std::string state = windowText(form);

    ASSERT_TRUE(answer) << "no success box, or the query was not answered";
    EXPECT_EQ(*answer, Granted);
    EXPECT_TRUE(closeSeen) << "the simulator never saw the close";
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1);
    EXPECT_TRUE(shownAbsent(form)) << state;
    EXPECT_FALSE(run.temporaryFileAfter);
    // Nothing opened it again: the one connection of the run stays the last.
    EXPECT_FALSE(simulator.hasSeen("opened 2"));

    RowFigures figures;
    figures.row = "removal query, success box";
    figures.observed = *answer == Granted ? "granted" : "refused";
    figures.label5 = ud::toUtf8(run.window.label5);
    figures.flash = "-";
    figures.traffic = closeSeen ? "closed" : "not closed";
    figures.window = state;
    figures.windowMismatch = shownAbsent(form) ? 0 : 1;
    figures.expectationsMet = *answer == Granted && closeSeen;
    e2e::closeProgram(form, *program, run);
    figures.crashesOrHangs = run.exitCode == 0u ? 0 : 1;
    EXPECT_EQ(run.exitCode, 0u);
    table.add(figures);
}

TEST_F(DeviceNotificationTest, RemovalQueryWhenIdleClosesTheHandleUntilTheAdaptorIsBack) {
    MatrixSection table("7-device-notifications-query-idle");
    ASSERT_TRUE(connect(options(L"dn-query-idle")));
    e2e::Simulator& simulator = *sim;
    const HWND form = window;

    // A query about some other handle is no business of the program's.
    const DEV_BROADCAST_HANDLE other = removalRecordOf(reinterpret_cast<HANDLE>(0x7FF0));
    // Granted: Windows reads only BROADCAST_QUERY_DENY as a refusal.
    EXPECT_EQ(sendDeviceChange(form, DBT_DEVICEQUERYREMOVE, &other), Granted);
    EXPECT_TRUE(shownPresent(form));

    const DEV_BROADCAST_HANDLE query = removalRecordOf(adaptor);
    const auto answer = sendDeviceChange(form, DBT_DEVICEQUERYREMOVE, &query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Granted);
    EXPECT_TRUE(simulator.waitForEvent("closed 1")) << "the simulator never saw the close";
    EXPECT_TRUE(shownAbsent(form)) << windowText(form);
    EXPECT_EQ(e2e::findAdaptorHandle(program->process().handle(), simulator.pid()), nullptr);

    // Windows removes the device; later it comes back.
    simulator.unplug();
    ASSERT_TRUE(simulator.waitForEvent("unplugged"));
    ASSERT_TRUE(simulator.send("plug quiet"));
    ASSERT_TRUE(simulator.waitForEvent("plugged"));
    const std::vector<BYTE> arrival = interfaceRecord();
    EXPECT_EQ(sendDeviceChange(form, DBT_DEVICEARRIVAL, arrival.data()), 0);
    EXPECT_TRUE(shownPresent(form)) << windowText(form);

    RowFigures figures;
    figures.row = "removal query on the open handle, idle";
    figures.observed = *answer == Granted ? "granted" : "refused";
    endPresentRow(form, *program, figures);
    table.add(figures);
}

// Windows is granted the open adaptor while its other applications are asked to
// close (the sibling, inside its WM_CLOSE, sends the query with the handle's own
// record): the run stops before its first packet, saying there is no adaptor.
TEST_F(DeviceNotificationTest, RemovalGrantedWhileTheSiblingsCloseStopsTheRun) {
    MatrixSection table("7-device-notifications-query-siblings");
    ASSERT_TRUE(connect(options(L"dn-query-siblings")));
    e2e::Simulator& simulator = *sim;
    const HWND form = window;

    std::optional<LRESULT> answer;
    std::optional<qdx::e2e::SiblingWindow> sibling;
    sibling.emplace(qdx::e2e::kSiblingTitles[4], qdx::e2e::SiblingAnswer::closes, [&] {
        const DEV_BROADCAST_HANDLE query = removalRecordOf(adaptor);
        answer = sendDeviceChange(form, DBT_DEVICEQUERYREMOVE, &query);
    });
    e2e::RunHooks hooks;
    hooks.isLast = [](const e2e::BoxSeen&) { return true; };
    e2e::RunOutcome run;
    e2e::runUpgrade(form, *program, run, hooks);
    sibling.reset();
    const int packets = e2e::sessionPacketsSent(simulator);
    const bool noAdaptorBox =
        run.boxes.size() == 1 && run.boxes[0].text.rfind(qdx::e2e::kNoAdaptorPrefix, 0) == 0;

    ASSERT_TRUE(answer) << "the sibling never sent the query, or it was not answered";
    EXPECT_EQ(*answer, Granted);
    EXPECT_TRUE(simulator.hasSeen("closed 1") || simulator.waitForEvent("closed 1", 5s))
        << "the handle was not closed";
    EXPECT_TRUE(noAdaptorBox) << e2e::describeBoxes(run);
    EXPECT_EQ(packets, 0) << "session packets reached the adaptor";
    EXPECT_FALSE(run.temporaryFileAfter);

    RowFigures figures;
    figures.row = "removal granted while the siblings close";
    figures.observed = noAdaptorBox ? "no adaptor box" : e2e::describeBoxes(run);
    figures.flash = "-";
    figures.traffic = std::to_string(packets) + " session packets";
    figures.window = windowText(form);
    figures.expectationsMet = *answer == Granted && noAdaptorBox && packets == 0;
    figures.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    e2e::closeProgram(form, *program, run);
    figures.crashesOrHangs = run.exitCode == 0u ? 0 : 1;
    EXPECT_EQ(run.exitCode, 0u);
    table.add(figures);
}

// The box asks to remove the adaptor, and the user does, then plugs it back in:
// Windows completes the removal of the open handle, the arrival that follows is
// dropped while the run holds the box, and once it is closed the window looks again.
TEST_F(DeviceNotificationTest, RemovedAndPluggedBackWhileTheSuccessBoxWaitsShowsPresent) {
    MatrixSection table("7-device-notifications-replug-success-box");
    ASSERT_TRUE(connect(options(L"dn-replug-success-box")));
    e2e::Simulator& simulator = *sim;
    const HWND form = window;

    std::optional<LRESULT> completed;
    bool absentInTheBox = false, backAndPlugged = false, droppedInTheBox = false;
    e2e::RunHooks hooks;
    hooks.onBox = [&](const e2e::BoxSeen& box, HWND) {
        if (box.kind != e2e::BoxKind::success || completed) {
            return;
        }
        const DEV_BROADCAST_HANDLE removal = removalRecordOf(adaptor);
        completed = sendDeviceChange(form, DBT_DEVICEREMOVECOMPLETE, &removal);
        absentInTheBox = shownAbsent(form);
        simulator.unplug();
        backAndPlugged = simulator.waitForEvent("unplugged") && simulator.send("plug quiet") &&
                         simulator.waitForEvent("plugged");
        const std::vector<BYTE> arrival = interfaceRecord();
        sendDeviceChange(form, DBT_DEVICEARRIVAL, arrival.data());
        droppedInTheBox = shownAbsent(form);
    };
    e2e::RunOutcome run;
    e2e::runUpgrade(form, *program, run, hooks);
    const std::string state = windowText(form);

    // Positive control: the removal was taken while the box waited, and the arrival
    // did not reconnect while the run still held the box.
    ASSERT_TRUE(completed) << "no success box, or the removal was not answered";
    EXPECT_EQ(*completed, Granted);
    EXPECT_TRUE(absentInTheBox);
    EXPECT_TRUE(backAndPlugged);
    EXPECT_TRUE(droppedInTheBox);
    EXPECT_EQ(run.count(e2e::BoxKind::success), 1);
    EXPECT_TRUE(shownPresent(form)) << state;

    RowFigures figures;
    figures.row = "removed and plugged back at the success box";
    figures.observed = e2e::describeBoxes(run);
    figures.label5 = ud::toUtf8(run.window.label5);
    figures.flash = "-";
    figures.traffic = "-";
    figures.expectationsMet = *completed == Granted && absentInTheBox && droppedInTheBox;
    endPresentRow(form, *program, figures);
    table.add(figures);
}

// Windows completes the removal of the open adaptor while it is programmed, and the
// adaptor stops answering: the run ends on its failed transfer, and the dead handle
// is closed before the failure box, so that Windows can finish the removal.
TEST_F(DeviceNotificationTest, RemovedDuringProgrammingTheHandleIsClosedBeforeTheFailureBox) {
    MatrixSection table("7-device-notifications-removed-programming");
    e2e::SimulatorOptions o = options(L"dn-removed-programming");
    // The 9th of the 13 programmed pages gets no answer; the replies before it are
    // slow enough for the removal to arrive first.
    o.faults = {"stop-answering@2055:152"};
    o.replyDelayMs = 20;
    ASSERT_TRUE(connect(o));
    e2e::Simulator& simulator = *sim;
    const HWND form = window;
    const DWORD pid = program->pid();

    std::optional<LRESULT> completed;
    bool beforeAnyBox = false;
    std::optional<bool> closedInTheBox;
    e2e::RunHooks hooks;
    hooks.tick = [&] {
        if (completed ||
            e2e::controlTextNow(form, qdx::form1::Label5Id) != qdx::e2e::kProgramPhase) {
            return;
        }
        const DEV_BROADCAST_HANDLE removal = removalRecordOf(adaptor);
        completed = sendDeviceChange(form, DBT_DEVICEREMOVECOMPLETE, &removal);
        beforeAnyBox = ud::findMessageBox(std::nullopt, pid) == nullptr;
    };
    hooks.onBox = [&](const e2e::BoxSeen& box, HWND) {
        if (box.kind == e2e::BoxKind::failure && !closedInTheBox) {
            closedInTheBox =
                simulator.hasSeen("closed 1") || simulator.waitForEvent("closed 1", 3s);
        }
    };
    e2e::RunOutcome run;
    e2e::runUpgrade(form, *program, run, hooks);

    // Positive control: the removal came while the adaptor was being written.
    ASSERT_TRUE(completed) << "programming was never seen, or the removal not answered";
    EXPECT_EQ(*completed, Granted);
    EXPECT_TRUE(beforeAnyBox) << "the removal was handled only once a box was open";
    ASSERT_TRUE(closedInTheBox.has_value()) << e2e::describeBoxes(run);
    EXPECT_TRUE(*closedInTheBox) << "the dead handle was still open while the box waited";
    EXPECT_FALSE(run.temporaryFileAfter);

    RowFigures figures;
    figures.row = "removal completed during programming";
    figures.observed = e2e::describeBoxes(run);
    figures.label5 = ud::toUtf8(run.window.label5);
    figures.flash = "-";
    figures.traffic = *closedInTheBox ? "closed before the box" : "open in the box";
    figures.window = windowText(form);
    figures.expectationsMet = *completed == Granted && beforeAnyBox && *closedInTheBox;
    figures.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    e2e::closeProgram(form, *program, run);
    figures.crashesOrHangs = run.exitCode == 0u ? 0 : 1;
    EXPECT_EQ(run.exitCode, 0u);
    table.add(figures);
}

} // namespace
} // namespace qdx::e2e::fault_matrix
