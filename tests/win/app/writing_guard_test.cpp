// The session-end refusal with its reason, the sleep block and the removal refusal
// are held exactly while the adaptor is written: taken right before the first
// session packet, let go once the last exchange has returned, before the result box,
// however the run ends. Windows' calls are stood in for (Wine does nothing for
// either), and one ordered list records them beside the port's transfers and the box.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "adaptor_writing.h"
#include "quiet_view.h"

using qdx::app::AdaptorWriting;
using qdx::app::SessionEndBlockCalls;
using qdx::app::SessionEndBlockedReason;
using qdx::app::writeAdaptorThenReport;
using qdx::app::WritingReport;

namespace {

struct Event {
    std::string what;
    bool writing = false; // the run in its writing stage at that moment
};

// The run's one ordered record.
struct Record {
    std::vector<Event> events;
    qdx::RunModel* run = nullptr;
    bool reasonRefused = false;

    void add(std::string what) { events.push_back({std::move(what), run->writingAdaptor()}); }
};

Record* record = nullptr;

// Windows' calls and the window's steps, each into the record.
class StandInCalls final : public SessionEndBlockCalls, public WritingReport {
  public:
    BOOL reasonCreate(HWND, LPCWSTR reason) override {
        record->add(std::wstring(reason) == SessionEndBlockedReason ? "reason on" : "other reason");
        return record->reasonRefused ? FALSE : TRUE;
    }
    BOOL reasonDestroy(HWND) override {
        record->add("reason off");
        return TRUE;
    }
    EXECUTION_STATE executionState(EXECUTION_STATE flags) override {
        record->add(flags == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED)
                        ? "awake on"
                        : (flags == ES_CONTINUOUS ? "awake off" : "awake other"));
        return ES_CONTINUOUS;
    }
    void enterStage(qdx::RunStage stage) override { record->run->enter(stage); }
    void dropAdaptor() override { record->add("drop"); }
    void showResult(const char*, UINT flags) override {
        ++boxes;
        boxFlags = flags;
        record->add("box");
    }

    int boxes = 0;
    UINT boxFlags = 0;
};

// An adaptor whose nth write or read reports `fault`; every other transfer moves
// all its bytes. Each transfer goes into the record.
class ScriptedPort final : public qdx::AdaptorPort {
  public:
    qdx::IoResult write(const std::uint8_t*, std::size_t size) override {
        return transfer("write", ++writes_, faultyWrite, size);
    }
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override {
        std::fill(data, data + size, std::uint8_t{0});
        return transfer("read", ++reads_, faultyRead, size);
    }

    std::size_t faultyWrite = 0;
    std::size_t faultyRead = 0;
    qdx::IoResult fault;
    // Windows completes the adaptor's removal in the messages let in before the fault.
    bool removedBeforeFault = false;

  private:
    qdx::IoResult transfer(const char* kind, std::size_t n, std::size_t faulty, std::size_t size) {
        record->add(std::string(kind) + " " + std::to_string(n));
        if (n == faulty) {
            if (removedBeforeFault) {
                record->run->handle(qdx::RunEvent::removalCompleted);
            }
            return fault;
        }
        return {.ok = true, .moved = size};
    }

    std::size_t writes_ = 0;
    std::size_t reads_ = 0;
};

enum class Outcome { success, failure };

struct Row {
    const char* name;
    std::size_t faultyWrite;
    std::size_t faultyRead;
    qdx::IoResult fault;
    Outcome outcome;
    bool reasonRefused = false;
    bool removed = false;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

constexpr qdx::IoResult FailedCall{.ok = false};
constexpr qdx::IoResult ShortReply{.ok = true, .moved = 2};
constexpr qdx::IoResult NoAnswer{.ok = false, .timedOut = true};
constexpr qdx::IoResult Lost{.ok = false, .timedOut = true, .lost = true};
// 11 test sessions of 28 writes and 14 reads, then 14 of each for the erase, 26
// writes and 13 reads for the programming, and the closing end-session write.
constexpr std::size_t LastWrite = 11 * 28 + 14 + 26 + 1;
constexpr std::size_t FirstEraseRead = 11 * 14 + 1;
constexpr std::size_t FirstProgramRead = FirstEraseRead + 14;

class WritingGuardTest : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        run.run = &model;
        record = &run;
    }
    void TearDown() override { record = nullptr; }

    qdx::RunModel model;
    Record run;
};

std::size_t indexOf(const std::vector<Event>& events, const std::string& what) {
    const auto it =
        std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.what == what; });
    return static_cast<std::size_t>(it - events.begin());
}

bool isTransfer(const Event& e) {
    return e.what.rfind("write ", 0) == 0 || e.what.rfind("read ", 0) == 0;
}

TEST_P(WritingGuardTest, HeldExactlyWhileTheAdaptorIsWritten) {
    const Row& row = GetParam();
    run.reasonRefused = row.reasonRefused;
    ScriptedPort port;
    port.faultyWrite = row.faultyWrite;
    port.faultyRead = row.faultyRead;
    port.fault = row.fault;
    port.removedBeforeFault = row.removed;
    qdx::test::QuietView view;
    std::array<std::uint8_t, qdx::ProgrammedSize> image{};

    StandInCalls standIn;
    AdaptorWriting writingSteps;
    writingSteps.run = &model;
    writingSteps.calls = &standIn;
    writingSteps.report = &standIn;
    const auto failure = writeAdaptorThenReport(writingSteps, port, view, image);

    const std::vector<Event>& e = run.events;
    ASSERT_GE(e.size(), 4u);
    // Taken just before the first session packet: nothing comes in between.
    EXPECT_EQ(e[0].what, "reason on");
    EXPECT_EQ(e[1].what, "awake on");
    EXPECT_EQ(e[2].what, "write 1") << "the first packet is not right after the guards";
    EXPECT_TRUE(e[1].writing) << "the removal refusal was not on at the first packet";

    // Every transfer inside, nothing of the adaptor's after the release.
    const std::size_t awakeOff = indexOf(e, "awake off");
    ASSERT_LT(awakeOff, e.size()) << "the sleep block was never let go";
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (isTransfer(e[i])) {
            EXPECT_LT(i, awakeOff) << e[i].what << " after the sleep block was let go";
            EXPECT_TRUE(e[i].writing) << e[i].what << " outside the removal refusal";
        }
    }
    EXPECT_TRUE(isTransfer(e[awakeOff - 1])) << "the release did not follow the last exchange";

    const std::size_t reasonOff = indexOf(e, "reason off");
    if (row.reasonRefused) {
        EXPECT_EQ(reasonOff, e.size()) << "a reason Windows refused was destroyed";
    } else {
        ASSERT_LT(reasonOff, e.size()) << "the shutdown reason was never let go";
        EXPECT_GT(reasonOff, awakeOff);
    }

    // The box comes last, once every guard is let go, and exactly once.
    ASSERT_EQ(standIn.boxes, 1);
    EXPECT_EQ(e.back().what, "box");
    EXPECT_FALSE(e.back().writing) << "the box waits with the session end refused";
    EXPECT_LT(std::max(awakeOff, row.reasonRefused ? awakeOff : reasonOff), e.size() - 1);
    EXPECT_EQ(
        std::count_if(e.begin(), e.end(), [](const Event& x) { return x.what == "awake on"; }), 1);

    const bool dead = row.fault.lost || row.removed;
    EXPECT_EQ(indexOf(e, "drop") < e.size(), dead) << "the dead handle not dropped, or dropped";
    if (dead) {
        EXPECT_EQ(indexOf(e, "drop"), e.size() - 2) << "the dead handle is dropped before the box";
    }
    EXPECT_EQ(failure.has_value(), row.outcome == Outcome::failure);
    EXPECT_EQ(standIn.boxFlags,
              row.outcome == Outcome::success ? UINT{MB_ICONINFORMATION} : UINT{MB_ICONERROR});
    EXPECT_EQ(model.stage(), qdx::RunStage::showingResult);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WritingGuardTest,
    ::testing::Values(
        Row{"Success", 0, 0, {}, Outcome::success},
        Row{"FirstPacketFails", 1, 0, FailedCall, Outcome::failure},
        Row{"ShortReplyInTheTestSessions", 0, 5, ShortReply, Outcome::failure},
        Row{"NoAnswerInTheErasePass", 0, FirstEraseRead + 3, NoAnswer, Outcome::failure},
        Row{"LostTransferWhileProgramming", 0, FirstProgramRead + 6, Lost, Outcome::failure},
        Row{"LastEndSessionFails", LastWrite, 0, FailedCall, Outcome::failure},
        Row{"ReasonRefusedByWindows", 0, 0, {}, Outcome::success, true},
        Row{"RemovedWhileProgramming", 0, FirstProgramRead + 6, FailedCall, Outcome::failure, false,
            true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
