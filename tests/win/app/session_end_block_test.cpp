// The session-end refusal with its reason and the sleep block, as Windows is asked
// for them: both taken together, both let go once, and a reason Windows refused is
// never destroyed. When the run holds them (exactly around its exchanges) is the
// host tests' part. Windows' calls are stood in for (Wine does nothing for either).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_end_block.h"

using qdx::app::SessionEndBlock;
using qdx::app::SessionEndBlockCalls;
using qdx::app::SessionEndBlockedReason;

namespace {

class StandInCalls final : public SessionEndBlockCalls {
  public:
    explicit StandInCalls(bool refuseReason) : refuseReason_(refuseReason) {}

    BOOL reasonCreate(HWND window, LPCWSTR reason) override {
        calls.push_back(std::wstring(reason) == SessionEndBlockedReason ? "reason on"
                                                                        : "other reason");
        windows.push_back(window);
        return refuseReason_ ? FALSE : TRUE;
    }
    BOOL reasonDestroy(HWND window) override {
        calls.push_back("reason off");
        windows.push_back(window);
        return TRUE;
    }
    EXECUTION_STATE executionState(EXECUTION_STATE flags) override {
        calls.push_back(flags == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED)
                            ? "awake on"
                            : (flags == ES_CONTINUOUS ? "awake off" : "awake other"));
        return ES_CONTINUOUS;
    }

    std::vector<std::string> calls;
    std::vector<HWND> windows;

  private:
    bool refuseReason_;
};

struct Row {
    const char* name;
    bool refuseReason;
    bool releaseTwice; // an early release, then the destructor
    std::vector<std::string> expected;
};

class SessionEndBlockTest : public ::testing::TestWithParam<Row> {};

TEST_P(SessionEndBlockTest, TakenTogetherLetGoOnce) {
    const Row& row = GetParam();
    StandInCalls calls(row.refuseReason);
    const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    {
        SessionEndBlock block(window, calls);
        EXPECT_EQ(calls.calls.size(), 2u) << "not both taken at once";
        if (row.releaseTwice) {
            block.release();
        }
    }
    EXPECT_EQ(calls.calls, row.expected);
    for (HWND w : calls.windows) {
        EXPECT_EQ(w, window) << "the reason is not the window's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SessionEndBlockTest,
    ::testing::Values(
        Row{"Held", false, false, {"reason on", "awake on", "awake off", "reason off"}},
        Row{"ReleasedEarlyThenDestroyed",
            false,
            true,
            {"reason on", "awake on", "awake off", "reason off"}},
        Row{"ReasonRefusedByWindows", true, false, {"reason on", "awake on", "awake off"}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
