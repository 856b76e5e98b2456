// The run's answers: every stage against every event, and what a run notes for
// its end.
#include "run_model.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace qdx {
namespace {

// Used only in failure messages. The switch has no default, so a compiler can warn when a new
// stage is not named here.
std::string_view stageName(RunStage stage) {
    switch (stage) {
    case RunStage::idle:
        return "idle";
    case RunStage::confirming:
        return "confirming";
    case RunStage::closingSiblings:
        return "closing siblings";
    case RunStage::refusing:
        return "refusing";
    case RunStage::preparingImage:
        return "preparing image";
    case RunStage::writingAdaptor:
        return "writing adaptor";
    case RunStage::showingResult:
        return "showing result";
    case RunStage::removingImage:
        return "removing image";
    case RunStage::readingVersion:
        return "reading version";
    }
    return "?";
}

// The position in this array ties an event to its column in Table. The array's length also sets
// the length of each row, so a new event needs a new cell in every row at the same place; a row
// left short would hold a null pointer that cell() cannot read.
constexpr std::array Events{
    RunEvent::click,
    RunEvent::closeRequest,
    RunEvent::queryEndSession,
    RunEvent::sessionEnds,
    RunEvent::appMustClose,
    RunEvent::sessionGoesOn,
    RunEvent::removalQuery,
    RunEvent::removalFailed,
    RunEvent::removalCompleted,
    RunEvent::otherRemovalQuery,
    RunEvent::deviceChange,
    RunEvent::quit,
    RunEvent::systemCommand,
};

// One cell: "+" agrees, "-" refuses; after it the action, if any.
RunAnswer cell(const std::string& text) {
    // "+closeAfterRun" is split into agree = true and the action found under "closeAfterRun"; a
    // bare "-" refuses with RunAction::none. A misspelt word throws from at() and fails the test
    // instead of passing unnoticed. awaitSessionEnd and showIdle have no word here, since they are
    // expected from RunModel::handle and not from answerFor.
    static const std::map<std::string, RunAction> actions{
        {"", RunAction::none},
        {"start", RunAction::startRun},
        {"close", RunAction::closeNow},
        {"closeAfterRun", RunAction::closeAfterRun},
        {"delete", RunAction::deleteImage},
        {"deleteAndEnd", RunAction::deleteImageAndEnd},
        {"letGo", RunAction::letGoOfAdaptor},
        {"closeAfterExchanges", RunAction::closeAfterExchanges},
        {"connect", RunAction::connectAgain},
        {"drop", RunAction::dropped},
    };
    return {text.at(0) == '+', actions.at(text.substr(1))};
}

struct StageRow {
    RunStage stage;
    // In the order of Events: click, close, query end session, session ends, app
    // must close, session goes on, removal query, removal failed, removal completed,
    // other device's removal query, device change, quit, system command.
    std::array<const char*, Events.size()> answers;
};

// The writing stage is the only one with refusals: it says no to the end-session query, the
// removal query and the system command. Device changes lead to a connection up to refusing and are
// dropped from preparingImage on. Only idle starts a run on a click; in the other stages a click
// is agreed to and does nothing.
const StageRow Table[] = {
    {RunStage::idle,
     {"+start", "+close", "+", "+", "+close", "+", "+letGo", "+connect", "+letGo", "+", "+connect",
      "+close", "+"}},
    {RunStage::confirming,
     {"+", "+closeAfterRun", "+", "+deleteAndEnd", "+deleteAndEnd", "+", "+letGo", "+connect",
      "+letGo", "+", "+connect", "+closeAfterRun", "+"}},
    {RunStage::closingSiblings,
     {"+", "+closeAfterRun", "+", "+deleteAndEnd", "+deleteAndEnd", "+", "+letGo", "+connect",
      "+letGo", "+", "+connect", "+closeAfterRun", "+"}},
    {RunStage::refusing,
     {"+", "+closeAfterRun", "+", "+deleteAndEnd", "+deleteAndEnd", "+", "+letGo", "+connect",
      "+letGo", "+", "+connect", "+closeAfterRun", "+"}},
    {RunStage::preparingImage,
     {"+", "+closeAfterRun", "+", "+deleteAndEnd", "+deleteAndEnd", "+", "+letGo", "+connect",
      "+letGo", "+", "+drop", "+closeAfterRun", "+"}},
    {RunStage::writingAdaptor,
     {"+", "+close", "-", "+deleteAndEnd", "+", "+", "-", "+", "+closeAfterExchanges", "+", "+drop",
      "+close", "-"}},
    {RunStage::showingResult,
     {"+", "+close", "+", "+delete", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+",
      "+drop", "+close", "+"}},
    {RunStage::removingImage,
     {"+", "+close", "+", "+delete", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+",
      "+drop", "+close", "+"}},
    {RunStage::readingVersion,
     {"+", "+close", "+", "+delete", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+",
      "+drop", "+close", "+"}},
};

// answerFor takes only a stage and an event, so this checks the plain table without anything a
// RunModel has noted. A stage without a row in Table is not checked here, nor in the next test.
TEST(RunModelTest, EveryStageAnswersEveryEvent) {
    for (const StageRow& row : Table) {
        for (std::size_t e = 0; e < Events.size(); ++e) {
            const RunAnswer expected = cell(row.answers[e]);
            const RunAnswer actual = answerFor(row.stage, Events[e]);
            EXPECT_EQ(actual.agree, expected.agree)
                << stageName(row.stage) << " / " << eventName(Events[e]);
            EXPECT_EQ(actual.action, expected.action)
                << stageName(row.stage) << " / " << eventName(Events[e]);
        }
    }
}

// Ties upgradeInProgress to the deviceChange column, so the two cannot drift apart: it must be
// false from idle to refusing and true from preparingImage to readingVersion. Changing one of them
// means changing the other.
TEST(RunModelTest, DevicesAreDroppedExactlyWhileTheUpgradeIsInProgress) {
    for (const StageRow& row : Table) {
        const bool dropped =
            answerFor(row.stage, RunEvent::deviceChange).action == RunAction::dropped;
        EXPECT_EQ(upgradeInProgress(row.stage), dropped) << stageName(row.stage);
    }
}

// A completed removal asks for a new connection after the run, while a removal only granted asks
// to show the adaptor as absent. A dropped arrival also asks for the connection, though the
// adaptor was never gone. A refused query leaves no note, and neither does an event outside a run.
TEST(RunModelTest, WhatTheAdaptorWentThroughIsActedOnAfterTheRunOnce) {
    struct Case {
        const char* name;
        RunStage stage;
        RunEvent event;
        bool gone;
        bool connectAfter;
        bool absentAfter;
    };
    const Case cases[] = {
        {"removed while the result box waits", RunStage::showingResult, RunEvent::removalCompleted,
         true, true, false},
        {"removed during the writing", RunStage::writingAdaptor, RunEvent::removalCompleted, true,
         true, false},
        // Opening it again would make the removal Windows was granted fail.
        {"removal granted at the result box", RunStage::showingResult, RunEvent::removalQuery, true,
         false, true},
        {"removal granted while siblings close", RunStage::closingSiblings, RunEvent::removalQuery,
         true, false, true},
        {"arrival dropped during the writing", RunStage::writingAdaptor, RunEvent::deviceChange,
         false, true, false},
        {"removal refused during the writing", RunStage::writingAdaptor, RunEvent::removalQuery,
         false, false, false},
        {"device change acted on while confirming", RunStage::confirming, RunEvent::deviceChange,
         false, false, false},
        {"removal outside a run", RunStage::idle, RunEvent::removalCompleted, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunModel run;
        run.enter(c.stage);
        run.handle(c.event);
        EXPECT_EQ(run.adaptorGone(), c.gone);
        EXPECT_EQ(run.connectAfterRun(), c.connectAfter);
        EXPECT_EQ(run.showAbsentAfterRun(), c.absentAfter);
        // Going back to idle ends the run and must clear all three notes, or the next run would
        // act on an old removal. Whoever needs them has to read them before this call.
        run.enter(RunStage::idle);
        EXPECT_FALSE(run.connectAfterRun()) << "noted beyond the run's end";
        EXPECT_FALSE(run.adaptorGone());
        EXPECT_FALSE(run.showAbsentAfterRun());
    }
}

TEST(RunModelTest, AnAdaptorOpenedAgainIsNoLongerGone) {
    RunModel run;
    run.enter(RunStage::closingSiblings);
    run.handle(RunEvent::removalQuery);
    ASSERT_TRUE(run.adaptorGone());
    // The answer only asks for a new connection. The model learns that the adaptor was opened from
    // adaptorConnected(), which the caller has to report, and the notes of the granted removal
    // must be gone after that.
    EXPECT_EQ(run.handle(RunEvent::removalFailed).action, RunAction::connectAgain);
    run.adaptorConnected();
    EXPECT_FALSE(run.adaptorGone());
    EXPECT_FALSE(run.showAbsentAfterRun());
}

// What Windows was told and the user asked, noted in each stage of a run: whether
// the writing may still begin, and what the window shows once the run has ended.
enum class Fact { logOffAgreed, removalGranted, removalCompleted, closeAsked };

std::string_view factName(Fact fact) {
    switch (fact) {
    case Fact::logOffAgreed:
        return "log-off agreed";
    case Fact::removalGranted:
        return "removal granted";
    case Fact::removalCompleted:
        return "removal completed";
    case Fact::closeAsked:
        return "close asked";
    }
    return "?";
}

// Gives the event that makes a RunModel note the fact. closeAsked leaves the switch and shares the
// last return, which also gives the function a value on every path.
RunEvent eventOf(Fact fact) {
    switch (fact) {
    case Fact::logOffAgreed:
        return RunEvent::queryEndSession;
    case Fact::removalGranted:
        return RunEvent::removalQuery;
    case Fact::removalCompleted:
        return RunEvent::removalCompleted;
    case Fact::closeAsked:
        break;
    }
    return RunEvent::closeRequest;
}

// For one fact, stop is what stopBeforeWriting must give and after is what afterRun must give. A
// granted and a completed removal stop the run for the same reason but differ at its end: the
// first shows the adaptor as absent, the second connects again.
struct FactRow {
    Fact fact;
    RunStop stop; // what the check before the writing says once it was noted
    AfterRun after;
};

const FactRow FactRows[] = {
    {Fact::logOffAgreed, RunStop::logOffAgreed, AfterRun::awaitSessionEnd},
    {Fact::removalGranted, RunStop::removalGranted, AfterRun::showAbsent},
    {Fact::removalCompleted, RunStop::removalGranted, AfterRun::connectAgain},
    {Fact::closeAsked, RunStop::closeAsked, AfterRun::closeWindow},
};

// The stages in which a run can still be stopped before the adaptor is written, in the order a run
// passes them. The next test walks them in this order.
constexpr std::array WaitsBeforeWriting{RunStage::confirming, RunStage::closingSiblings,
                                        RunStage::refusing, RunStage::preparingImage};

TEST(RunModelTest, WhatWasToldAtAnyWaitBeforeTheWritingStopsIt) {
    for (const FactRow& row : FactRows) {
        for (const RunStage stage : WaitsBeforeWriting) {
            SCOPED_TRACE(std::string(factName(row.fact)) + " / " + std::string(stageName(stage)));
            RunModel run;
            run.enter(stage);
            // Shows that the stop seen further down comes from the event and not from the stage
            // alone.
            EXPECT_EQ(run.stopBeforeWriting(true), RunStop::none) << "stopped with nothing noted";
            run.handle(eventOf(row.fact));
            // Still noted whatever waits come after it before the writing.
            for (const RunStage later : WaitsBeforeWriting) {
                // Compares the enumerators, so RunStage must declare these stages in the order of
                // the run. A fact noted in closingSiblings is checked there, then in refusing and
                // preparingImage, but not in confirming, which is already past.
                if (later >= stage) {
                    run.enter(later);
                    // The adaptor is passed as open, so a removal that was granted has to stop the
                    // run by its note alone.
                    EXPECT_EQ(run.stopBeforeWriting(true), row.stop) << stageName(later);
                }
            }
            // Asked while the run is still in its last stage, because entering idle would clear
            // the notes that decide the answer.
            EXPECT_EQ(run.afterRun(RunResult::stopped), row.after);
        }
    }
}

// The run is taken as succeeded, so reading the version is the usual end and a noted fact replaces
// it. While writing, only the completed removal counts, as the two queries are refused. At the
// result box a log-off or a granted removal counts as well.
TEST(RunModelTest, WhatWasToldDuringOrAfterTheWritingDecidesOnlyWhatIsShown) {
    for (const FactRow& row : FactRows) {
        for (const RunStage stage :
             {RunStage::writingAdaptor, RunStage::showingResult, RunStage::removingImage}) {
            SCOPED_TRACE(std::string(factName(row.fact)) + " / " + std::string(stageName(stage)));
            RunModel run;
            run.enter(stage);
            // The expectation is worked out from the model's own answer, so this test checks that
            // answer and end agree. Whether the answer itself is right is checked against Table.
            const RunAnswer answer = run.handle(eventOf(row.fact));
            // Refused while the adaptor is written: nothing was granted. A close from
            // the writing on lets the run end as usual before the window closes.
            const bool noted = answer.agree && answer.action != RunAction::closeNow;
            const AfterRun expected = noted ? row.after : AfterRun::readVersion;
            EXPECT_EQ(run.afterRun(RunResult::succeeded), expected);
        }
    }
}

TEST(RunModelTest, TheCheckBeforeTheWritingNeedsTheAdaptorOpen) {
    RunModel run;
    run.enter(RunStage::preparingImage);
    // Nothing is noted yet, so the argument alone decides. The second call shows that a refusal
    // for a missing adaptor is not remembered.
    EXPECT_EQ(run.stopBeforeWriting(false), RunStop::noAdaptor);
    EXPECT_EQ(run.stopBeforeWriting(true), RunStop::none);
    // A close counts before a log-off, and both before the adaptor.
    run.handle(RunEvent::removalQuery);
    // The notes add up and the strongest one is given. With a removal granted and the adaptor
    // closed, the log-off is the answer; the close asked next takes its place.
    run.handle(RunEvent::queryEndSession);
    EXPECT_EQ(run.stopBeforeWriting(false), RunStop::logOffAgreed);
    run.handle(RunEvent::closeRequest);
    EXPECT_EQ(run.stopBeforeWriting(false), RunStop::closeAsked);
}

// With nothing noted, by how the run ended.
TEST(RunModelTest, WhatIsShownAfterAnUndisturbedRun) {
    // These are the ends that a noted fact overrides. A stopped or unprepared run leaves the
    // connection as it is, while a failed one connects again.
    const std::pair<RunResult, AfterRun> rows[] = {
        {RunResult::stopped, AfterRun::enableIfConnected},
        {RunResult::notPrepared, AfterRun::enableIfConnected},
        {RunResult::failed, AfterRun::connectAgain},
        {RunResult::succeeded, AfterRun::readVersion},
    };
    for (const auto& [result, after] : rows) {
        RunModel run;
        // A scoped enum does not convert to a number by itself, so the cast is needed to print the
        // result.
        run.enter(RunStage::readingVersion);
        EXPECT_EQ(run.afterRun(result), after) << static_cast<int>(result);
    }
}

// Unlike a close or a removal, the agreed log-off outlives the run: entering idle keeps it, and
// only sessionGoesOn takes it back.
TEST(RunModelTest, ALogOffAgreedHoldsUntilWindowsSaysTheSessionGoesOn) {
    RunModel run;
    run.enter(RunStage::confirming);
    run.handle(RunEvent::queryEndSession);
    run.enter(RunStage::idle);
    EXPECT_TRUE(run.logOffAgreed()) << "forgotten with the run";
    // In the plain table a click in idle starts a run; handle() must hold it back while the
    // log-off note stands.
    EXPECT_EQ(run.handle(RunEvent::click).action, RunAction::none) << "a run began";
    // Outside a run the window has to be made usable again, hence showIdle. The same event in the
    // middle of a run gives no action, as the next test shows.
    EXPECT_EQ(run.handle(RunEvent::sessionGoesOn).action, RunAction::showIdle);
    EXPECT_FALSE(run.logOffAgreed());
    EXPECT_EQ(run.handle(RunEvent::click).action, RunAction::startRun);
}

TEST(RunModelTest, ALogOffAgreedThenTakenBackInTheRunLetsItGoOn) {
    RunModel run;
    run.enter(RunStage::closingSiblings);
    run.handle(RunEvent::queryEndSession);
    // Still in the run: the window has nothing to show yet.
    EXPECT_EQ(run.handle(RunEvent::sessionGoesOn).action, RunAction::none);
    // With the log-off taken back nothing else is noted, so the same run may go on to the writing.
    EXPECT_EQ(run.stopBeforeWriting(true), RunStop::none);
}

// Windows sends WM_ENDSESSION to every program that agreed, whatever the others
// answer, and may end the process any time after: no run may begin meanwhile.
TEST(RunModelTest, ALogOffAgreedWhenIdleHoldsTheNextClick) {
    RunModel run;
    const RunAnswer agreed = run.handle(RunEvent::queryEndSession);
    EXPECT_TRUE(agreed.agree);
    // answerFor gives no action for this event in idle. The model's handle() adds this one, so
    // that the window can stop offering a run before the session ends.
    EXPECT_EQ(agreed.action, RunAction::awaitSessionEnd) << "Upgrade left usable";
    EXPECT_TRUE(run.logOffAgreed());
    EXPECT_EQ(run.handle(RunEvent::click).action, RunAction::none) << "a run began";
    EXPECT_EQ(run.handle(RunEvent::sessionGoesOn).action, RunAction::showIdle);
    EXPECT_EQ(run.handle(RunEvent::click).action, RunAction::startRun);
}

// The same request has two answers: in confirming it is put off to the end of the run, in idle it
// closes at once. The note must go with the run, or a later run would be stopped by an old
// request.
TEST(RunModelTest, ACloseInARunIsKeptForItsEndOnly) {
    RunModel run;
    run.enter(RunStage::confirming);
    EXPECT_EQ(run.handle(RunEvent::closeRequest).action, RunAction::closeAfterRun);
    EXPECT_TRUE(run.closeAsked());
    run.enter(RunStage::idle);
    EXPECT_FALSE(run.closeAsked());
    EXPECT_EQ(run.handle(RunEvent::closeRequest).action, RunAction::closeNow);
}

// Only imageGone() ends the ownership. If entering idle cleared it, an image that could not be
// deleted yet would be forgotten.
TEST(RunModelTest, TheImageStaysOwnedUntilItIsGoneWhateverTheStage) {
    RunModel run;
    run.enter(RunStage::preparingImage);
    run.imageWritten();
    run.enter(RunStage::idle);
    EXPECT_TRUE(run.ownsImage()) << "ownership must not end with a stage";
    run.imageGone();
    EXPECT_FALSE(run.ownsImage());
}

} // namespace
} // namespace qdx
