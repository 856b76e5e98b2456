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

std::string_view eventName(RunEvent event) {
    switch (event) {
    case RunEvent::click:
        return "click";
    case RunEvent::closeRequest:
        return "close request";
    case RunEvent::queryEndSession:
        return "query end session";
    case RunEvent::sessionEnds:
        return "session ends";
    case RunEvent::sessionGoesOn:
        return "session goes on";
    case RunEvent::removalQuery:
        return "removal query";
    case RunEvent::removalFailed:
        return "removal failed";
    case RunEvent::removalCompleted:
        return "removal completed";
    case RunEvent::otherRemovalQuery:
        return "other removal query";
    case RunEvent::deviceChange:
        return "device change";
    }
    return "?";
}

constexpr std::array Events{
    RunEvent::click,         RunEvent::closeRequest,     RunEvent::queryEndSession,
    RunEvent::sessionEnds,   RunEvent::sessionGoesOn,    RunEvent::removalQuery,
    RunEvent::removalFailed, RunEvent::removalCompleted, RunEvent::otherRemovalQuery,
    RunEvent::deviceChange,
};

// One cell: "+" agrees, "-" refuses; after it the action, if any.
RunAnswer cell(const std::string& text) {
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
    // In the order of Events: click, close, query end session, session ends,
    // session goes on, removal query, removal failed, removal completed, other
    // device's removal query, device change.
    std::array<const char*, Events.size()> answers;
};

const StageRow Table[] = {
    {RunStage::idle,
     {"+start", "+close", "+", "+", "+", "+letGo", "+connect", "+letGo", "+", "+connect"}},
    {RunStage::confirming,
     {"+", "+closeAfterRun", "+", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+",
      "+connect"}},
    {RunStage::closingSiblings,
     {"+", "+close", "+", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+", "+connect"}},
    {RunStage::refusing,
     {"+", "+close", "+", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+", "+connect"}},
    {RunStage::preparingImage,
     {"+", "+close", "+", "+deleteAndEnd", "+", "+letGo", "+connect", "+letGo", "+", "+drop"}},
    {RunStage::writingAdaptor,
     {"+", "+close", "-", "+deleteAndEnd", "+", "-", "+", "+closeAfterExchanges", "+", "+drop"}},
    {RunStage::showingResult,
     {"+", "+close", "+", "+delete", "+", "+letGo", "+connect", "+letGo", "+", "+drop"}},
    {RunStage::removingImage,
     {"+", "+close", "+", "+delete", "+", "+letGo", "+connect", "+letGo", "+", "+drop"}},
    {RunStage::readingVersion,
     {"+", "+close", "+", "+delete", "+", "+letGo", "+connect", "+letGo", "+", "+drop"}},
};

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

TEST(RunModelTest, DevicesAreDroppedExactlyWhileTheUpgradeIsInProgress) {
    for (const StageRow& row : Table) {
        const bool dropped =
            answerFor(row.stage, RunEvent::deviceChange).action == RunAction::dropped;
        EXPECT_EQ(upgradeInProgress(row.stage), dropped) << stageName(row.stage);
    }
}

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
    EXPECT_EQ(run.handle(RunEvent::removalFailed).action, RunAction::connectAgain);
    run.adaptorConnected();
    EXPECT_FALSE(run.adaptorGone());
    EXPECT_FALSE(run.showAbsentAfterRun());
}

TEST(RunModelTest, ACloseWhileConfirmingIsKeptForTheEndOfTheRunOnly) {
    RunModel run;
    run.enter(RunStage::confirming);
    EXPECT_EQ(run.handle(RunEvent::closeRequest).action, RunAction::closeAfterRun);
    EXPECT_TRUE(run.closeAsked());
    run.enter(RunStage::idle);
    EXPECT_FALSE(run.closeAsked());
    EXPECT_EQ(run.handle(RunEvent::closeRequest).action, RunAction::closeNow);
}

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
