/*
 * Writes events to standard output and to the log, and wire traffic to the log. Public methods
 * such as event take the lock themselves, while eventLocked and the log... methods rely on the
 * caller holding it through hold(). The mutex is not recursive, so calling event or
 * connectionClosed while holding it would deadlock.
 */
#include "event_sink.h"

#include "traffic_log_writer.h"

namespace qdx::sim {

bool EventSink::openLog(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const auto guard = hold();
    log_.reset(file);
    logLine(std::string(TrafficLogHeader));
    return true;
}

void EventSink::logLine(const std::string& line) {
    // Without an open log the line is dropped, so callers need not ask whether there is one.
    if (log_) {
        std::fputs(line.c_str(), log_.get());
        std::fputc('\n', log_.get());
        // Tests read the log while the simulator runs.
        std::fflush(log_.get());
    }
}

void EventSink::eventLocked(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    logLine(eventLine(text));
}

void EventSink::event(std::string_view text) {
    const auto guard = hold();
    eventLocked(text);
}

unsigned EventSink::connectionOpened() {
    const auto guard = hold();
    // Number and event are made under one lock, so "opened 1" is always written before "opened 2".
    const unsigned number = ++connections_;
    eventLocked("opened " + std::to_string(number));
    return number;
}

void EventSink::connectionClosed(unsigned number) {
    event("closed " + std::to_string(number));
}

void EventSink::logHostWrite(std::span<const std::uint8_t> bytes) {
    logLine(hostWriteLine(bytes));
}

void EventSink::logReply(std::span<const std::uint8_t> bytes) {
    logLine(replyLine(bytes));
}

void EventSink::logReject(std::string_view reason) {
    // The log gets "! <reason>", standard output "reject <reason>".
    logLine(rejectLine(reason));
    std::string text = "reject ";
    text += reason;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace qdx::sim
