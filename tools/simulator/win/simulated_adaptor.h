#pragma once
// One simulated adaptor: its device interface, the link from the device path to
// its named pipe, and the pipe instances that serve host connections. Every
// connection talks to the same engine, so one flash holds what any of them wrote.
#include "adaptor_engine.h"
#include "event_sink.h"
#include "unique_any.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qdx::sim {

struct AdaptorSettings {
    int index = 0; // instance QDXSIM\DEVICE\000<index>
    EngineOptions engine;
    FlashBytes initialFlash{};
    bool busy = false;
    unsigned replyDelayMs = 0;
};

class SimulatedAdaptor {
  public:
    // `requestUnplug` is called from a connection thread when an unplug fault fires;
    // it must not unplug at once (that waits for the calling thread).
    SimulatedAdaptor(const AdaptorSettings& settings, EventSink& sink,
                     std::function<void(int)> requestUnplug);
    ~SimulatedAdaptor();
    SimulatedAdaptor(const SimulatedAdaptor&) = delete;
    SimulatedAdaptor& operator=(const SimulatedAdaptor&) = delete;

    // Empty on success, else what failed (then the adaptor is left unplugged).
    std::string plug();
    // Interface removed, link closed, every connection and listener closed.
    void unplug();
    bool plugged() const { return plugged_; }
    int index() const { return index_; }
    FlashBytes flash();

  private:
    std::string startListener();
    std::string holdTheOnlyInstance();
    void listen(win::unique_hfile pipe);
    void serve(HANDLE pipe);
    bool exchange(HANDLE pipe, const std::vector<std::uint8_t>& block);
    bool waitFor(HANDLE pipe, OVERLAPPED& io);
    bool readBlock(HANDLE pipe, std::vector<std::uint8_t>& block);
    bool writeReply(HANDLE pipe, const std::vector<std::uint8_t>& reply);

    const int index_;
    const bool busy_;
    const unsigned replyDelayMs_;
    const std::string pipeName_;
    EventSink& sink_;
    std::function<void(int)> requestUnplug_;

    std::mutex engineLock_;
    AdaptorEngine engine_;

    bool plugged_ = false;
    win::unique_handle stop_; // manual reset: set while unplugging
    win::unique_handle link_;
    win::unique_hfile busyServer_;
    win::unique_hfile busyClient_;

    std::mutex threadsLock_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace qdx::sim
