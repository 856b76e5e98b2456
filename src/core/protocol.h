#pragma once
// The adaptor's command protocol: fixed-size packets, page data and replies (the
// sizes below are the only framing), and the table of its commands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qdx {

enum CommandCode : std::uint16_t {
    cmdQueryVersion = 0xA59C,
    cmdBeginSession = 0xAA55,
    cmdWritePage = 0x2055,
    cmdErasePage = 0x4055,
    cmdEndSession = 0x8055,
};

inline constexpr std::size_t PacketSize = 10;
inline constexpr std::size_t AckReplySize = 3;
inline constexpr std::size_t VersionReplySize = 8;

struct CommandPacket {
    std::uint16_t Code = 0;
    std::uint32_t Address = 0;
    std::uint8_t Arg1 = 0;
    std::uint8_t Arg2 = 0;
    std::uint8_t Arg3 = 0;
    std::uint8_t Arg4 = 0;

    bool operator==(const CommandPacket&) const = default;
};

using PacketBytes = std::array<std::uint8_t, PacketSize>;
using AckReply = std::array<std::uint8_t, AckReplySize>;
using VersionReply = std::array<std::uint8_t, VersionReplySize>;

// Little-endian, no padding.
PacketBytes encodePacket(const CommandPacket& packet);

// The reverse, for the adaptor's side; nothing if the block is not exactly 10 bytes.
std::optional<CommandPacket> decodePacket(const std::uint8_t* data, std::size_t size);

// Where a packet's address points.
enum class AddressRule {
    none,        // the address is 0
    firmwarePage // the start of a page inside the firmware area
};

// Every fact of one command, in one row: a new command is one more row.
struct CommandInfo {
    CommandCode code{};
    const char* name = "";     // as a failure box names it
    std::size_t replySize = 0; // read after the packet (after the page data); 0: no reply
    AddressRule address = AddressRule::none;
    std::uint8_t arg1 = 0;      // the first argument byte; the other three are always 0
    bool pageData = false;      // a page of data follows the packet
    bool needsSession = true;   // sent only between a begin and an end of session
    bool opensSession = false;  // begins a session
    bool closesSession = false; // ends it
    // Once sent, the firmware can no longer be taken to be the old one.
    bool touchesFirmware = false;
};

inline constexpr CommandInfo Commands[] = {
    {.code = cmdQueryVersion,
     .name = "query version",
     .replySize = VersionReplySize,
     .arg1 = 1,
     .needsSession = false},
    {.code = cmdBeginSession,
     .name = "begin session",
     .replySize = AckReplySize,
     .needsSession = false,
     .opensSession = true},
    {.code = cmdWritePage,
     .name = "write page",
     .replySize = AckReplySize,
     .address = AddressRule::firmwarePage,
     .pageData = true},
    {.code = cmdErasePage,
     .name = "erase page",
     .replySize = AckReplySize,
     .address = AddressRule::firmwarePage,
     .touchesFirmware = true},
    {.code = cmdEndSession, .name = "end session", .closesSession = true},
};

// The row of `code`; nothing for a code the adaptor does not know.
constexpr const CommandInfo* findCommand(std::uint16_t code) {
    for (const CommandInfo& info : Commands) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

// A command as the failure box and the support log name it: "write page", ...
constexpr const char* commandName(std::uint16_t code) {
    const CommandInfo* info = findCommand(code);
    return info != nullptr ? info->name : "command";
}

// True for the codes of the table.
bool isKnownCommand(std::uint16_t code);

// The reply size the host reads after this command's packet (after the page data
// for cmdWritePage); 0 when no reply follows or the code is unknown.
std::size_t replySizeFor(std::uint16_t code);

} // namespace qdx
