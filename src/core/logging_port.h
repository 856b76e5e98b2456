#pragma once
// An adaptor port that tells the support log what went over it: each session and
// pass with the pages and bytes moved, and every transfer that did not move all
// its bytes, named as the failure box names it (page n of 13, m of e bytes).
#include "port.h"
#include "support_log.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qdx {

class LoggingPort final : public AdaptorPort {
  public:
    // `lastError` gives the system's error code for the call that just returned.
    LoggingPort(AdaptorPort& inner, LogSink& log, std::function<unsigned()> lastError = {});

    IoResult write(const std::uint8_t* data, std::size_t size) override;
    IoResult read(std::uint8_t* data, std::size_t size) override;

  private:
    void sawCommand(std::uint16_t code, std::uint32_t address);
    void endPass(const char* how);
    void logFailure(bool writing, std::size_t size, const IoResult& io);
    std::string what(bool writing, std::size_t size) const;

    AdaptorPort& inner_;
    LogSink& log_;
    std::function<unsigned()> lastError_;

    enum class Pass { none, test, erase, program };
    Pass pass_ = Pass::none;
    int session_ = 0;           // sessions begun on this port
    std::uint16_t command_ = 0; // the last command sent
    int page_ = -1;             // the page it names, -1 for none
    int pages_ = 0;             // pages of the pass done so far
    std::size_t passBytes_ = 0; // bytes moved in the pass so far
    std::size_t sessionBytes_ = 0;
};

} // namespace qdx
