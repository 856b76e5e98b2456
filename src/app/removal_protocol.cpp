/*
 * Translates the link's removal step into the run's own event, keeping no state of its own. A
 * caller given nullopt treats the message as an ordinary device change and leaves its result
 * alone.
 */
#include "removal_protocol.h"

namespace qdx::app {

std::optional<qdx::RunEvent> removalEventOf(qdx::win::AdaptorHandleWatch& watch, WPARAM event,
                                            LPARAM data) {
    const std::optional<qdx::win::RemovalStep> step = qdx::win::removalStepOf(watch, event, data);
    if (!step) {
        return std::nullopt;
    }
    switch (*step) {
    case qdx::win::RemovalStep::query:
        return qdx::RunEvent::removalQuery;
    case qdx::win::RemovalStep::queryFailed:
        return qdx::RunEvent::removalFailed;
    case qdx::win::RemovalStep::removed:
        return qdx::RunEvent::removalCompleted;
    case qdx::win::RemovalStep::otherQuery:
        break;
    }
    // Reached by otherQuery, so a query for something else still gets an answer from the run.
    return qdx::RunEvent::otherRemovalQuery;
}

} // namespace qdx::app
