/*
 * Keeps a progress bar's state in plain members and logs an event for each request. The setters
 * update the state first and then call record, which snapshots the bar and the adaptor's transfer
 * count, so a test can see between which transfers the window changed.
 */
#include "in_memory_view.h"

#include <algorithm>

namespace qdx::test {

void PrintTo(const ViewEvent& event, std::ostream* os) {
    switch (event.kind) {
    case ViewEvent::Kind::PhaseText:
        *os << "text \"" << event.text << "\"";
        break;
    case ViewEvent::Kind::BarMax:
        *os << "max " << event.requested;
        break;
    case ViewEvent::Kind::BarPosition:
        *os << "position " << event.requested;
        break;
    case ViewEvent::Kind::ProcessMessages:
        *os << "process messages";
        break;
    }
    *os << " -> bar " << event.position << "/" << event.maximum << " after " << event.calls
        << " calls";
}

void InMemoryView::setPhaseText(const char* text) {
    text_ = text;
    record(ViewEvent::Kind::PhaseText, text_, 0);
}

void InMemoryView::setBarPosition(int position) {
    // With a maximum of 100, a position of 150 is held at 100, while the event still keeps the
    // requested 150.
    position_ = std::clamp(position, 0, maximum_);
    record(ViewEvent::Kind::BarPosition, {}, position);
}

void InMemoryView::setBarMax(int maximum) {
    maximum_ = maximum;
    // The new maximum must be in place first: lowering it from 100 to 13 pulls a bar at 50 down to
    // 13.
    position_ = std::clamp(position_, 0, maximum_);
    record(ViewEvent::Kind::BarMax, {}, maximum);
}

void InMemoryView::processMessages() {
    record(ViewEvent::Kind::ProcessMessages, {}, 0);
}

std::size_t InMemoryView::processCount() const {
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(),
                      [](const auto& e) { return e.kind == ViewEvent::Kind::ProcessMessages; }));
}

void InMemoryView::record(ViewEvent::Kind kind, std::string text, int requested) {
    events_.push_back(
        {kind, std::move(text), requested, position_, maximum_, adaptor_.transfers().size()});
}

} // namespace qdx::test
