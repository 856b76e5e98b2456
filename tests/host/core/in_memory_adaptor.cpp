/*
 * Plays the adaptor for the host's code: each write and read is counted and recorded first, then
 * gets the result injected for its number, or full success if there is none. Reads also take the
 * next scripted reply and copy out as much as the result allows. Faults and replies must be set
 * before the call they are meant for.
 */
#include "in_memory_adaptor.h"

#include <algorithm>
#include <iomanip>

namespace qdx::test {

void PrintTo(const Transfer& transfer, std::ostream* os) {
    *os << (transfer.direction == Direction::Write ? "write " : "read ") << transfer.size;
    if (transfer.direction == Direction::Write) {
        *os << " [";
        const std::size_t shown = std::min<std::size_t>(transfer.bytes.size(), 12);
        for (std::size_t i = 0; i < shown; ++i) {
            *os << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0')
                << static_cast<int>(transfer.bytes[i]) << std::dec;
        }
        if (shown < transfer.bytes.size()) {
            *os << " ...";
        }
        *os << "]";
    }
}

IoResult InMemoryAdaptor::write(const std::uint8_t* data, std::size_t size) {
    ++writes_;
    // The bytes are kept in full even when the injected result reports a failure or a short write.
    transfers_.push_back({Direction::Write, size, std::vector<std::uint8_t>(data, data + size)});
    return injected(Direction::Write, writes_, size).value_or(IoResult{true, size});
}

IoResult InMemoryAdaptor::read(std::uint8_t* data, std::size_t size) {
    ++reads_;
    transfers_.push_back({Direction::Read, size, {}});
    const IoResult result = injected(Direction::Read, reads_, size).value_or(IoResult{true, size});

    std::vector<std::uint8_t> reply;
    // A read that fails uses up its reply too, so one reply goes with each read whatever its
    // result.
    if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
    }
    // Only the bytes the call reports moved reach the host's buffer.
    const std::size_t delivered = result.ok ? std::min(result.moved, size) : 0;
    // A 3-byte read with the one-byte reply 06 gives 06 A1 A2; as a ShortCall it gives only 06 A1.
    for (std::size_t i = 0; i < delivered; ++i) {
        data[i] = i < reply.size() ? reply[i] : static_cast<std::uint8_t>(0xA0 + i);
    }
    return result;
}

void InMemoryAdaptor::inject(Direction direction, std::size_t nth, Fault fault) {
    injections_.push_back({direction, nth, fault, {}});
}

void InMemoryAdaptor::injectResult(Direction direction, std::size_t nth, IoResult result) {
    injections_.push_back({direction, nth, std::nullopt, result});
}

void InMemoryAdaptor::scriptReply(std::vector<std::uint8_t> bytes) {
    replies_.push_back(std::move(bytes));
}

std::optional<IoResult> InMemoryAdaptor::injected(Direction direction, std::size_t nth,
                                                  std::size_t size) const {
    // The first match wins, so a second injection for the same call has no effect.
    for (const auto& injection : injections_) {
        if (injection.direction != direction || injection.nth != nth) {
            continue;
        }
        if (!injection.fault) {
            return injection.result;
        }
        if (*injection.fault == Fault::FailedCall) {
            return IoResult{false, 0};
        }
        if (*injection.fault == Fault::FailedPart) {
            return IoResult{false, size / 2};
        }
        if (*injection.fault == Fault::StopAnswering ||
            *injection.fault == Fault::StopAnsweringLost) {
            return IoResult{false, 0, true, *injection.fault == Fault::StopAnsweringLost};
        }
        // ShortCall is the one fault left; the check for zero keeps the unsigned size from
        // wrapping.
        return IoResult{true, size > 0 ? size - 1 : 0};
    }
    return std::nullopt;
}

} // namespace qdx::test
