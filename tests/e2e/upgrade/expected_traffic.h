#pragma once
// The wire traffic the program must produce around an upgrade (upgrade_steps.h),
// and its comparison with what the simulator logged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "upgrade_steps.h"

namespace qdx::e2e::upgrade {

using Bytes = std::vector<std::uint8_t>;

using namespace qdx::test; // the protocol's codes and page layout

// One line of the traffic: a host write, compared byte for byte, or a reply,
// compared by its size only.
struct ExpectedLine {
    char direction = '>';
    Bytes bytes;               // host writes
    std::size_t replySize = 0; // replies
};

inline Bytes packet(std::uint16_t code, std::uint32_t address, std::uint8_t arg1 = 0) {
    return qdx::test::packetBytes(code, address, arg1);
}

class ExpectedTraffic {
  public:
    void hostWrites(Bytes bytes);
    void reply(std::size_t size);

    void versionQuery();
    // The 11 test sessions, the erase pass and the programming of image pages 0..12.
    void upgradeRun(const Bytes& image);

    // Keeps the lines before the reply to the `nth` (1-based) packet with `code`,
    // then that reply with `replySize` bytes, or none when it is 0.
    void cutAtReplyTo(std::uint16_t code, int nth, std::size_t replySize);

    const std::vector<ExpectedLine>& lines() const noexcept { return lines_; }

  private:
    std::vector<ExpectedLine> lines_;
};

// The start-up version query, one whole upgrade and the version read after it.
ExpectedTraffic oneUpgrade(const Bytes& image);

// Empty when the logged lines are the expected ones; otherwise where they first
// differ, in words.
std::string differences(const std::vector<TrafficLine>& actual, const ExpectedTraffic& expected);

// The firmware image the program was built with.
Bytes firmwareImage();
Bytes imagePage(const Bytes& image, std::size_t page);

} // namespace qdx::e2e::upgrade
