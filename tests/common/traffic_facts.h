#pragma once
// What the simulator's traffic log says about one run: which commands reached the
// adaptor, whether it took the whole image, and what was sent after a fault.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "traffic_log_reader.h"

namespace qdx::test {

// Every line of a traffic log after its header; throws on a malformed byte.
inline std::vector<LogEntry> parseLog(std::string_view text) {
    return parseTrafficLog(text);
}

struct TrafficFacts {
    int erasePackets = 0;   // 10-byte writes with the erase-page code
    int upgradePackets = 0; // 10-byte writes other than the version query
    bool faultFired = false;
    // 10-byte writes other than the version query after the fault line.
    int sentAfterFault = 0;
    // Host connections opened between the first and the last upgrade packet.
    int reconnectsDuringUpgrade = 0;
    // 13 erases acknowledged, then pages 0..12 written with the image's bytes and
    // each acknowledged whole.
    bool wholeImageAcknowledged = false;
    int rejected = 0;
};

TrafficFacts analyseTraffic(const std::vector<LogEntry>& log,
                            std::span<const std::uint8_t> programmedImage);

} // namespace qdx::test
