#pragma once
// The simulated adaptor's behaviour, without any transport: each host write goes in
// as one block, and the engine says what to answer and what to do with the
// connection. Input that is off the protocol is rejected and recorded and changes
// nothing.
#include "fault_plan.h"
#include "flash_memory.h"
#include "protocol.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qdx::sim {

// AckReply: ACK, then the command code as it came on the wire.
inline constexpr std::uint8_t AckByte = 0x06;
// VersionReply bytes 3..5, before the two version bytes.
inline constexpr std::uint8_t VersionTag[3] = {'Q', 'D', 'X'};

enum class RejectReason {
    BlockSize,          // neither a 10-byte packet nor 512 bytes of page data
    UnknownCode,        // not in the protocol's command table
    BadArguments,       // address or argument bytes other than the command takes
    AddressOutside,     // page command outside the firmware area
    AddressUnaligned,   // page command not on a page boundary
    OutsideSession,     // page command or end without a begun session
    DataWithoutCommand, // 512 bytes that no write-page command announced
    PacketForData,      // a packet where the announced page data was due
};

struct Rejection {
    RejectReason reason = RejectReason::BlockSize;
    std::string text; // as the log and the event stream show it
};

struct FiredFault {
    FaultMode mode = FaultMode::ShortReply;
    std::uint64_t packet = 0; // overall number of the packet it answered
};

enum class AfterReply { Continue, CloseConnection, Unplug };

struct Response {
    std::vector<std::uint8_t> reply; // written to the host as one block, if not empty
    AfterReply after = AfterReply::Continue;
    std::optional<Rejection> rejection;
    std::optional<FiredFault> fault;
};

struct Counters {
    std::uint64_t packets = 0; // 10-byte blocks, rejected ones included
    std::uint64_t pages = 0;   // page data blocks taken
    std::uint64_t replies = 0; // replies handed out, short ones included
    std::uint64_t rejects = 0;
};

struct EngineOptions {
    std::uint8_t versionByte6 = 0x2C;
    std::uint8_t versionByte7 = 0x81;
    std::vector<FaultPlan> faults;
};

class AdaptorEngine {
  public:
    explicit AdaptorEngine(EngineOptions options, const FlashBytes& initial = oldFirmwarePattern());

    Response onHostWrite(std::span<const std::uint8_t> block);

    // Power lost (unplugged): the session and any announced page data are gone,
    // the flash keeps its content.
    void powerOff();

    const FlashMemory& flash() const { return flash_; }
    bool inSession() const { return inSession_; }
    bool pageDataDue() const { return pendingWrite_.has_value(); }
    const Counters& counters() const { return counters_; }
    const std::vector<Rejection>& rejections() const { return rejections_; }

  private:
    struct PendingWrite {
        std::uint16_t code = 0; // the command the page data belongs to
        std::size_t page = 0;
        std::uint64_t packet = 0;
        std::optional<FaultMode> fault;
    };

    Response onPacket(std::span<const std::uint8_t> block);
    Response onPageData(std::span<const std::uint8_t> block);
    Response reject(RejectReason reason, std::string text);
    std::optional<Rejection> checkPacket(const CommandPacket& packet) const;
    std::optional<FaultMode> faultFor(std::uint64_t packet, std::uint16_t code) const;
    Response answer(std::uint16_t code, std::uint64_t packet, std::optional<FaultMode> fault);
    std::vector<std::uint8_t> replyFor(std::uint16_t code) const;

    EngineOptions options_;
    FlashMemory flash_;
    bool inSession_ = false;
    std::optional<PendingWrite> pendingWrite_;
    std::map<std::uint16_t, std::uint64_t> packetsByCode_;
    Counters counters_;
    std::vector<Rejection> rejections_;
};

} // namespace qdx::sim
