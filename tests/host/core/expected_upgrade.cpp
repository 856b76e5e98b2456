/*
 * Builds the image the upgrade tests run with and turns the upgrade's wire steps into the calls an
 * in-memory adaptor should record. Each step becomes a transfer plus its phase, session, command,
 * step kind and page, so one list serves both for the raw traffic and for its place in the run.
 */
#include "expected_upgrade.h"

namespace qdx::test {

std::vector<std::uint8_t> distinctiveImage() {
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t page = i / kPageSize;
        // With 512-byte pages, page 0 starts with 1 and page 1 with (3584 + 31 + 1) % 251 = 102;
        // the modulus keeps these pages clear of 0xFF.
        image[i] = page < kProgrammedPages
                       ? static_cast<std::uint8_t>((i * 7 + page * 31 + 1) % 251)
                       : static_cast<std::uint8_t>(0xC0 | (i & 0x0F));
    }
    return image;
}

namespace {

UpgradePhase upgradePhase(RunPhase phase) {
    switch (phase) {
    case RunPhase::Testing:
        return UpgradePhase::testing;
    case RunPhase::Erasing:
        return UpgradePhase::erasing;
    case RunPhase::Programming:
        return UpgradePhase::programming;
    case RunPhase::Closing:
        break;
    }
    return UpgradePhase::closing;
}

ExchangeStep exchangeStep(StepKind kind) {
    switch (kind) {
    case StepKind::Command:
        return ExchangeStep::command;
    case StepKind::PageData:
        return ExchangeStep::pageData;
    case StepKind::Reply:
        break;
    }
    return ExchangeStep::reply;
}

} // namespace

std::vector<ExpectedCall> expectedUpgradeCalls(std::span<const std::uint8_t> image) {
    std::vector<ExpectedCall> calls;
    for (WireStep& step : upgradeSteps(image)) {
        // A read the adaptor records holds no bytes, and Transfer compares them, so a read step
        // must carry none to match.
        const Direction direction = step.direction == '>' ? Direction::Write : Direction::Read;
        calls.push_back({{direction, step.size, std::move(step.bytes)},
                         upgradePhase(step.phase),
                         step.session,
                         step.command,
                         exchangeStep(step.kind),
                         step.page});
    }
    return calls;
}

std::vector<Transfer> transfersOf(const std::vector<ExpectedCall>& calls, std::size_t count) {
    std::vector<Transfer> transfers;
    // A count past the end gives all the transfers.
    for (std::size_t i = 0; i < count && i < calls.size(); ++i) {
        transfers.push_back(calls[i].transfer);
    }
    return transfers;
}

} // namespace qdx::test
