#include "removal_protocol.h"

namespace qdx::app {

namespace {

qdx::RunEvent runEventOf(qdx::win::RemovalStep step) {
    switch (step) {
    case qdx::win::RemovalStep::query:
        return qdx::RunEvent::removalQuery;
    case qdx::win::RemovalStep::queryFailed:
        return qdx::RunEvent::removalFailed;
    case qdx::win::RemovalStep::removed:
        return qdx::RunEvent::removalCompleted;
    case qdx::win::RemovalStep::otherQuery:
        break;
    }
    return qdx::RunEvent::otherRemovalQuery;
}

} // namespace

std::optional<LRESULT> followRemovalProtocol(qdx::win::AdaptorHandleWatch& watch,
                                             RemovableAdaptor& adaptor, WPARAM event, LPARAM data) {
    const std::optional<qdx::win::RemovalStep> step = qdx::win::removalStepOf(watch, event, data);
    if (!step) {
        return std::nullopt;
    }
    const qdx::RunAnswer answer = adaptor.answer(runEventOf(*step));
    switch (answer.action) {
    case qdx::RunAction::letGoOfAdaptor:
        adaptor.letGo();
        break;
    case qdx::RunAction::connectAgain:
        adaptor.connectAgain();
        break;
    default:
        // A run still holding the handle closes it once its transfers have returned.
        break;
    }
    return answer.agree ? TRUE : BROADCAST_QUERY_DENY;
}

} // namespace qdx::app
