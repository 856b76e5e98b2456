#include "version.h"

namespace qdx {

std::string versionText(std::uint8_t byte6, std::uint8_t byte7) {
    const unsigned number = (static_cast<unsigned>(byte7 & 0x7F) << 8) | byte6;
    std::string text = "V" + std::to_string(number);
    if (byte7 & 0x80) {
        text += 'R';
    }
    return text;
}

std::optional<std::string> queryVersion(AdaptorPort& port) {
    // A packet the adaptor did not get whole will not be answered: no read is made.
    if (!sendCommand(port, cmdQueryVersion, 0, 1, 0, 0, 0)) {
        return std::nullopt;
    }
    VersionReply reply{};
    if (!port.read(reply.data(), reply.size()).complete(reply.size())) {
        return std::nullopt;
    }
    return versionText(reply[6], reply[7]);
}

std::string queryVersionText(AdaptorPort& port) {
    return queryVersion(port).value_or(UnknownVersionText);
}

} // namespace qdx
