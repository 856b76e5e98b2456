/*
 * Plays the adaptor's side of the protocol as a state machine driven by one host block at a time.
 * The block's length decides whether it is a command packet or page data; a packet is counted,
 * checked against the command table and the session, and then carried out and answered. A page
 * write takes two blocks: the command leaves a pending write, and the data that follows programs
 * the flash and brings the reply. Planned faults alter only the answer, after the command has had
 * its effect.
 */
#include "adaptor_engine.h"

#include <cstdio>
#include <utility>

namespace qdx::sim {

namespace {

// Four digits and the terminator need 5 of the 8 bytes; hex32 needs 9 of its 12.
std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string hex32(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Pages count from 0 at FirmwareBase: with 512-byte pages, FirmwareBase + 1024 is page 2. The
// address must not lie below FirmwareBase, which checkPacket ensures for commands that take an
// address.
std::size_t pageOf(std::uint32_t address) {
    return (address - FirmwareBase) / PageSize;
}

} // namespace

AdaptorEngine::AdaptorEngine(EngineOptions options, const FlashBytes& initial)
    : options_(std::move(options)), flash_(initial) {}

// Counters, recorded rejections and the per-code packet counts survive, so fault plans go on
// counting across a power loss.
void AdaptorEngine::powerOff() {
    inSession_ = false;
    pendingWrite_.reset();
}

// Only the length is looked at, so the caller must pass each write whole: a page split in two
// would be rejected twice. An empty block is rejected as well.
Response AdaptorEngine::onHostWrite(std::span<const std::uint8_t> block) {
    if (block.size() == PacketSize) {
        return onPacket(block);
    }
    if (block.size() == PageSize) {
        return onPageData(block);
    }
    return reject(RejectReason::BlockSize,
                  "write of " + std::to_string(block.size()) + " bytes is no packet or page");
}

// The rejection is stored in the history and also handed to the caller. The reply stays empty and
// the connection is kept, so the host simply hears nothing.
Response AdaptorEngine::reject(RejectReason reason, std::string text) {
    ++counters_.rejects;
    Rejection rejection{reason, std::move(text)};
    rejections_.push_back(rejection);
    Response response;
    response.rejection = std::move(rejection);
    return response;
}

// The first failing check names the reason: an unaligned page command sent outside a session is
// reported as unaligned.
std::optional<Rejection> AdaptorEngine::checkPacket(const CommandPacket& p) const {
    const std::string code = hex16(p.Code);
    const CommandInfo* command = findCommand(p.Code);
    if (command == nullptr) {
        return Rejection{RejectReason::UnknownCode, "unknown command " + code};
    }
    const bool takesAddress = command->address == AddressRule::firmwarePage;
    if (p.Arg1 != command->arg1 || p.Arg2 != 0 || p.Arg3 != 0 || p.Arg4 != 0 ||
        (!takesAddress && p.Address != 0)) {
        return Rejection{RejectReason::BadArguments, "bad arguments for command " + code};
    }
    if (takesAddress) {
        // The end is exclusive. This range check comes before the alignment check, so the
        // subtraction there cannot go below zero.
        const std::uint64_t end = FirmwareBase + FlashSize;
        if (p.Address < FirmwareBase || p.Address >= end) {
            return Rejection{RejectReason::AddressOutside,
                             "address " + hex32(p.Address) + " outside the firmware area"};
        }
        // Offset 1024 passes; offset 1000 leaves 488 and is rejected.
        if ((p.Address - FirmwareBase) % PageSize != 0) {
            return Rejection{RejectReason::AddressUnaligned,
                             "address " + hex32(p.Address) + " not on a page boundary"};
        }
    }
    if (command->needsSession && !inSession_) {
        return Rejection{RejectReason::OutsideSession, "command " + code + " outside a session"};
    }
    return std::nullopt;
}

// A plan with a code counts the packets of that code, one without counts all packets. Both counts
// start at 1 and include the current packet, so a count of 0 never fires. The first matching plan
// in the list wins.
std::optional<FaultMode> AdaptorEngine::faultFor(std::uint64_t packet, std::uint16_t code) const {
    const auto ofCode = packetsByCode_.find(code);
    const std::uint64_t nthOfCode = ofCode == packetsByCode_.end() ? 0 : ofCode->second;
    for (const auto& plan : options_.faults) {
        const bool hit =
            plan.code ? (*plan.code == code && plan.count == nthOfCode) : plan.count == packet;
        if (hit) {
            return plan.mode;
        }
    }
    return std::nullopt;
}

Response AdaptorEngine::onPacket(std::span<const std::uint8_t> block) {
    // Both counts go up before any check, so rejected packets move the fault plans along too. A
    // plan whose number falls on a rejected packet does not fire.
    const std::uint64_t packet = ++counters_.packets;
    const auto decoded = decodePacket(block.data(), block.size());
    const CommandPacket p = *decoded; // a 10-byte block always decodes
    ++packetsByCode_[p.Code];

    // The pending write is kept: any packet, even one that would end the session, is rejected
    // until the page data arrives or the power goes.
    if (pendingWrite_) {
        return reject(RejectReason::PacketForData,
                      "packet " + hex16(p.Code) + " where page data was due");
    }
    if (auto rejection = checkPacket(p)) {
        return reject(rejection->reason, std::move(rejection->text));
    }
    const auto fault = faultFor(packet, p.Code);
    const CommandInfo& command = *findCommand(p.Code); // checked above
    if (command.opensSession) {
        inSession_ = true;
    }
    if (command.closesSession) {
        inSession_ = false;
    }
    // The packet number is stored because stray packets may be counted before the data comes: if
    // the command was packet 7 and a rejected one was 8, the fault is still reported for 7.
    if (command.pageData) {
        // Answered after its page data; so is its fault.
        pendingWrite_ = PendingWrite{p.Code, pageOf(p.Address), packet, fault};
        return Response{};
    }
    // What the flash does on an erase is the simulated adaptor's own.
    if (p.Code == cmdErasePage) {
        flash_.erase(pageOf(p.Address));
    }
    return answer(p.Code, packet, fault);
}

Response AdaptorEngine::onPageData(std::span<const std::uint8_t> block) {
    if (!pendingWrite_) {
        return reject(RejectReason::DataWithoutCommand, "page data without a write-page command");
    }
    // Copied before the reset, which would destroy the values the answer needs.
    const PendingWrite write = *pendingWrite_;
    pendingWrite_.reset();
    flash_.program(write.page, block.first<PageSize>());
    ++counters_.pages;
    return answer(write.code, write.packet, write.fault);
}

std::vector<std::uint8_t> AdaptorEngine::replyFor(std::uint16_t code) const {
    // The code goes out low byte first: 0x1234 is acknowledged as 06 34 12.
    const auto low = static_cast<std::uint8_t>(code & 0xFF);
    const auto high = static_cast<std::uint8_t>(code >> 8);
    switch (replySizeFor(code)) {
    case AckReplySize:
        return {AckByte, low, high};
    case VersionReplySize:
        return {AckByte,
                low,
                high,
                VersionTag[0],
                VersionTag[1],
                VersionTag[2],
                options_.versionByte6,
                options_.versionByte7};
    default:
        return {};
    }
}

// Builds the full reply first and then lets the fault cut it down. The flash and the session have
// already changed, so a host that gets no answer cannot conclude that nothing happened.
Response AdaptorEngine::answer(std::uint16_t code, std::uint64_t packet,
                               std::optional<FaultMode> fault) {
    Response response;
    response.reply = replyFor(code);
    if (fault) {
        response.fault = FiredFault{*fault, packet};
        switch (*fault) {
        case FaultMode::ShortReply:
            // Some codes may have no reply, and pop_back on an empty vector is undefined.
            if (!response.reply.empty()) {
                response.reply.pop_back();
            }
            break;
        case FaultMode::HangUp:
            response.reply.clear();
            response.after = AfterReply::CloseConnection;
            break;
        // The connection is left open, unlike with HangUp; the host just receives no bytes for
        // this command.
        case FaultMode::StopAnswering:
            response.reply.clear();
            break;
        case FaultMode::Unplug:
            response.reply.clear();
            response.after = AfterReply::Unplug;
            break;
        }
    }
    if (!response.reply.empty()) {
        ++counters_.replies;
    }
    return response;
}

} // namespace qdx::sim
