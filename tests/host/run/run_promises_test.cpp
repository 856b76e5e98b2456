// The run's promises under any sequence of Windows events and user input at any of
// its waits, with any adaptor behaviour: random plans (shrunk when one breaks a
// promise; RapidCheck prints the seed that replays it), and every wait of a whole run
// against every kind of event and every transfer against every fault.
#include "plan_gen.h"
#include "run_world.h"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <sstream>

namespace qdx::test {
namespace {

std::string describe(const Plan& plan, const Verdict& verdict) {
    std::ostringstream os;
    os << plan << "\n  broke: " << verdict.broken;
    return os.str();
}

RC_GTEST_PROP(RunPromises, HoldForAnySequenceAtAnyWait, ()) {
    const Plan plan = *planGen();
    const Verdict verdict = runPlan(plan);
    RC_CLASSIFY(verdict.runs > 1, "more than one run");
    RC_CLASSIFY(plan.fault != AdaptorFault::none, "a faulty adaptor");
    if (!verdict.ok()) {
        RC_FAIL(describe(plan, verdict));
    }
}

// An undisturbed run, to know how many waits a whole run has.
unsigned wholeRunWaits() {
    Plan plan;
    plan.steps = {{0, StepKind::click}};
    const Verdict verdict = runPlan(plan);
    EXPECT_TRUE(verdict.ok()) << verdict.broken;
    return verdict.waits;
}

TEST(RunPromises, AnUndisturbedRunWritesTheImage) {
    Plan plan;
    plan.steps = {{0, StepKind::click}};
    const Verdict verdict = runPlan(plan);
    EXPECT_TRUE(verdict.ok()) << verdict.broken;
    EXPECT_EQ(verdict.runs, 1u);
    // The confirmation, the sibling wait, the checks, 156 page writes, 13 erases, the
    // result box: every one a place an event can land.
    EXPECT_GT(verdict.waits, 156u + 13u);
}

// Enter pressed again and again on the success box, while the image is removed and the
// version read: the first press closes the box, the others must not start another run.
TEST(RunPromises, EnterPressedAgainAndAgainOnTheSuccessBox) {
    Plan undisturbed;
    undisturbed.steps = {{0, StepKind::click}};
    const Verdict reference = runPlan(undisturbed);
    ASSERT_EQ(reference.boxWaits.size(), 2u) << "not the confirmation and the result";
    // A box appeared after that many waits, the first being the click's: a step that
    // far from the click lands in the box.
    const unsigned successBox = reference.boxWaits.back();
    Plan plan;
    // Another program holds the image for a while, so the run waits after the box.
    plan.steps = {
        {0, StepKind::click},     {0, StepKind::imageHeld}, {successBox, StepKind::typeAhead},
        {0, StepKind::typeAhead}, {0, StepKind::typeAhead}, {1, StepKind::typeAhead}};
    const Verdict verdict = runPlan(plan);
    EXPECT_TRUE(verdict.ok()) << describe(plan, verdict);
    EXPECT_EQ(verdict.runs, 1u) << "a second run started";
}

// Every wait of a whole run, each with every kind of event.
TEST(RunPromises, EveryEventAtEveryWait) {
    const unsigned waits = wholeRunWaits();
    int broken = 0;
    for (unsigned at = 0; at <= waits && broken < 10; ++at) {
        for (int k = 0; k < StepKindCount && broken < 10; ++k) {
            Plan plan;
            plan.steps = {{0, StepKind::click}, {at, StepKind(k)}};
            const Verdict verdict = runPlan(plan);
            if (!verdict.ok()) {
                ++broken;
                ADD_FAILURE() << describe(plan, verdict);
            }
        }
    }
}

// Every transfer of a whole run, each with every fault, at two speeds.
TEST(RunPromises, EveryFaultAtEveryTransfer) {
    int broken = 0;
    for (const AdaptorFault fault : {AdaptorFault::noReply, AdaptorFault::shortReply,
                                     AdaptorFault::lost, AdaptorFault::unplugged}) {
        for (unsigned at = 1; at <= 400 && broken < 10; ++at) {
            Plan plan;
            plan.fault = fault;
            plan.faultAt = at;
            plan.steps = {{0, StepKind::click}};
            const Verdict verdict = runPlan(plan);
            if (!verdict.ok()) {
                ++broken;
                ADD_FAILURE() << describe(plan, verdict);
            }
        }
    }
}

// Sequences found by reading and by the random plans, kept as rows.
struct Found {
    const char* name;
    Plan plan;
};

void PrintTo(const Found& found, std::ostream* os) {
    *os << found.name;
}

class FoundSequences : public ::testing::TestWithParam<Found> {};

TEST_P(FoundSequences, KeepThePromises) {
    const Verdict verdict = runPlan(GetParam().plan);
    EXPECT_TRUE(verdict.ok()) << describe(GetParam().plan, verdict);
}

Plan steps(std::vector<Step> s) {
    Plan plan;
    plan.steps = std::move(s);
    return plan;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FoundSequences,
    ::testing::Values(
        // A log-off agreed while idle, then Upgrade and OK before the session ends.
        Found{"LogOffAgreedWhileIdleThenUpgrade",
              steps({{0, StepKind::queryEndSession}, {0, StepKind::click}})},
        // A quit while the other applications close.
        Found{"QuitWhileTheSiblingsClose", steps({{0, StepKind::click}, {2, StepKind::quit}})},
        // Enter typed right after the click, before the confirmation box appeared.
        Found{"EnterTypedBeforeTheConfirmation",
              steps({{0, StepKind::click}, {0, StepKind::typeAhead}})},
        // Enter pressed twice before Upgrade: the first presses it, the second waits.
        Found{"EnterTwiceOnUpgrade", steps({{0, StepKind::typeAhead}, {0, StepKind::typeAhead}})},
        // A window-menu command posted inside the writing.
        Found{"SystemCommandInTheWriting",
              steps({{0, StepKind::click}, {60, StepKind::systemCommand}})},
        // A session-end query during the erase pass: answered there, not after it.
        Found{"QueryDuringTheErasePass",
              steps({{0, StepKind::click}, {160, StepKind::queryEndSession}})}),
    [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::test
