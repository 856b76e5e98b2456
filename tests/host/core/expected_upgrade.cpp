#include "expected_upgrade.h"

namespace qdx::test {

std::vector<std::uint8_t> distinctiveImage() {
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t page = i / kPageSize;
        image[i] = page < kProgrammedPages
                       ? static_cast<std::uint8_t>((i * 7 + page * 31 + 1) % 251)
                       : static_cast<std::uint8_t>(0xC0 | (i & 0x0F));
    }
    return image;
}

namespace {

constexpr int kPages = static_cast<int>(kProgrammedPages);

class Builder {
  public:
    void packet(UpgradePhase phase, int session, std::uint16_t code, int page) {
        const std::uint32_t address =
            page < 0 ? 0 : kFirmwareBase + static_cast<std::uint32_t>(page) * 0x200;
        add({Direction::Write, 10, packetBytes(code, address)}, phase, session, code,
            ExchangeStep::Command, page);
    }
    void pageData(UpgradePhase phase, int session, const std::uint8_t* data, int page) {
        add({Direction::Write, kPageSize, std::vector<std::uint8_t>(data, data + kPageSize)}, phase,
            session, kWritePage, ExchangeStep::PageData, page);
    }
    void ack(UpgradePhase phase, int session, std::uint16_t code, int page) {
        add({Direction::Read, 3, {}}, phase, session, code, ExchangeStep::Reply, page);
    }

    std::vector<ExpectedCall> calls;

  private:
    void add(Transfer transfer, UpgradePhase phase, int session, std::uint16_t code,
             ExchangeStep step, int page) {
        calls.push_back({std::move(transfer), phase, session, code, step, page});
    }
};

} // namespace

std::vector<ExpectedCall> expectedUpgradeCalls(std::span<const std::uint8_t> image) {
    const std::vector<std::uint8_t> fill(kPageSize, 0xFF);
    Builder b;
    for (int s = 1; s <= kTestSessions; ++s) {
        const auto phase = UpgradePhase::Testing;
        b.packet(phase, s, kBeginSession, -1);
        b.ack(phase, s, kBeginSession, -1);
        for (int k = 0; k < kPages; ++k) {
            b.packet(phase, s, kWritePage, k);
            b.pageData(phase, s, fill.data(), k);
            b.ack(phase, s, kWritePage, k);
        }
        b.packet(phase, s, kEndSession, -1);
    }
    b.packet(UpgradePhase::Erasing, 0, kBeginSession, -1);
    b.ack(UpgradePhase::Erasing, 0, kBeginSession, -1);
    for (int k = 0; k < kPages; ++k) {
        b.packet(UpgradePhase::Erasing, 0, kErasePage, k);
        b.ack(UpgradePhase::Erasing, 0, kErasePage, k);
    }
    for (int k = 0; k < kPages; ++k) {
        b.packet(UpgradePhase::Programming, 0, kWritePage, k);
        b.pageData(UpgradePhase::Programming, 0, image.data() + k * kPageSize, k);
        b.ack(UpgradePhase::Programming, 0, kWritePage, k);
    }
    b.packet(UpgradePhase::Closing, 0, kEndSession, -1);
    return b.calls;
}

std::vector<Transfer> transfersOf(const std::vector<ExpectedCall>& calls, std::size_t count) {
    std::vector<Transfer> transfers;
    for (std::size_t i = 0; i < count && i < calls.size(); ++i) {
        transfers.push_back(calls[i].transfer);
    }
    return transfers;
}

} // namespace qdx::test
