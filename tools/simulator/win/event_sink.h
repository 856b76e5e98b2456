#pragma once
// Where the simulator reports: events on standard output, one line each, flushed
// at once; wire traffic and the same events in the traffic log. One lock keeps
// both in the order things happened.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "unique_any.h"

namespace qdx::sim {

class EventSink {
  public:
    // False if the log cannot be created. Without a path there is no log.
    bool openLog(const std::string& path);

    // "ready", "plugged", "bye", ...: on standard output and, as "* <event>", in the log.
    void event(std::string_view text);
    // A host connection opened: numbered from 1 in order of opening.
    unsigned connectionOpened();
    void connectionClosed(unsigned number);

    // The lock under which an exchange's lines are written together.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(lock_); }
    // Callers hold the lock.
    void logHostWrite(std::span<const std::uint8_t> bytes);
    void logReply(std::span<const std::uint8_t> bytes);
    void logReject(std::string_view reason);
    void eventLocked(std::string_view text);

  private:
    void logLine(const std::string& line);

    std::mutex lock_;
    qdx::win::unique_file log_;
    unsigned connections_ = 0;
};

} // namespace qdx::sim
