#pragma once
// An adaptor that lives in memory: it records every write and read the host makes,
// in order and with its size, answers reads with scripted bytes, and can make the
// Nth write or the Nth read fail, come up short or stop answering.
#include "port.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

namespace qdx::test {

enum class Direction { Write, Read };

// One call the host made. Writes keep the bytes they carried; reads keep only
// the size asked for.
struct Transfer {
    Direction direction = Direction::Write;
    std::size_t size = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Transfer&) const = default;
};

void PrintTo(const Transfer& transfer, std::ostream* os);

// What one call reports. The adaptor's faults are named in
// tools/simulator/engine/fault_plan.h; here they are as the host sees them: a short
// reply is a ShortCall read, a hang-up or an unplug a FailedCall read.
enum class Fault {
    FailedCall, // the call reports failure and moves nothing
    FailedPart, // the call reports failure after moving half of what was asked
    ShortCall,  // the call succeeds but moves one byte fewer than asked
    // The adaptor stops answering: the call is cancelled at its time limit and
    // moves nothing.
    StopAnswering,
    // The adaptor stops answering and the driver never gives the cancelled transfer
    // back (IoResult::lost): nothing more goes through until the adaptor is opened anew.
    StopAnsweringLost,
};

class InMemoryAdaptor final : public AdaptorPort {
  public:
    IoResult write(const std::uint8_t* data, std::size_t size) override;
    IoResult read(std::uint8_t* data, std::size_t size) override;

    // The `nth` (1-based) call in `direction` gets `fault` instead of its normal result.
    void inject(Direction direction, std::size_t nth, Fault fault);
    // The same with an exact result, for the cases the two faults do not cover.
    void injectResult(Direction direction, std::size_t nth, IoResult result);

    // Replies handed out in order, one per read; once they run out, reads are
    // answered with a fixed filler pattern.
    void scriptReply(std::vector<std::uint8_t> bytes);

    const std::vector<Transfer>& transfers() const { return transfers_; }
    std::size_t writeCount() const { return writes_; }
    std::size_t readCount() const { return reads_; }

  private:
    struct Injection {
        Direction direction;
        std::size_t nth;
        std::optional<Fault> fault;
        IoResult result;
    };

    std::optional<IoResult> injected(Direction direction, std::size_t nth, std::size_t size) const;

    std::vector<Transfer> transfers_;
    std::vector<Injection> injections_;
    std::deque<std::vector<std::uint8_t>> replies_;
    std::size_t writes_ = 0;
    std::size_t reads_ = 0;
};

} // namespace qdx::test
