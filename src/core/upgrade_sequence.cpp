#include "upgrade_sequence.h"

#include "protocol.h"

#include <algorithm>
#include <array>

namespace qdx {
namespace {

// Walks the sequence and stops at the first exchange that did not move all its bytes.
class Exchanges {
  public:
    Exchanges(AdaptorPort& port, UpgradeView& view) : port_(port), view_(view) {}

    bool command(std::uint16_t code, std::uint32_t address, int page) {
        const CommandInfo* info = findCommand(code);
        if (info != nullptr && info->touchesFirmware) {
            firmwareTouched_ = true;
        }
        const IoResult io = sendPacket(port_, CommandPacket{code, address, 0, 0, 0, 0});
        return check(io, PacketSize, ExchangeStep::command, code, page);
    }

    bool pageData(const std::uint8_t* data, int page) {
        const IoResult io = port_.write(data, PageSize);
        return check(io, PageSize, ExchangeStep::pageData, cmdWritePage, page);
    }

    bool ack(std::uint16_t code, int page) {
        AckReply reply{};
        const IoResult io = port_.read(reply.data(), reply.size());
        return check(io, reply.size(), ExchangeStep::reply, code, page);
    }

    // Page write of one whole page: packet, data, reply.
    bool writePage(std::size_t k, const std::uint8_t* data) {
        const int page = static_cast<int>(k);
        return command(cmdWritePage, pageAddress(k), page) && pageData(data, page) &&
               ack(cmdWritePage, page);
    }

    void stepBar() {
        view_.setBarPosition(view_.barPosition() + 1);
        view_.processMessages();
    }

    void enter(UpgradePhase phase, int session = 0) {
        phase_ = phase;
        session_ = session;
    }

    const std::optional<UpgradeFailure>& failure() const { return failure_; }

  private:
    bool check(const IoResult& io, std::size_t expected, ExchangeStep step, std::uint16_t code,
               int page) {
        if (io.complete(expected)) {
            return true;
        }
        UpgradeFailure f;
        f.phase = phase_;
        f.step = step;
        f.command = code;
        f.session = session_;
        f.page = page;
        f.io = io;
        f.expected = expected;
        f.firmwareTouched = firmwareTouched_;
        failure_ = f;
        return false;
    }

    AdaptorPort& port_;
    UpgradeView& view_;
    UpgradePhase phase_ = UpgradePhase::testing;
    int session_ = 0;
    bool firmwareTouched_ = false;
    std::optional<UpgradeFailure> failure_;
};

bool runTestSessions(Exchanges& x, UpgradeView& view) {
    std::array<std::uint8_t, PageSize> fill;
    fill.fill(0xFF);
    view.setPhaseText(TestingText);
    view.setBarPosition(0);
    view.setBarMax(TestBarMax);
    for (std::size_t s = 1; s <= TestPassCount; ++s) {
        x.enter(UpgradePhase::testing, static_cast<int>(s));
        if (!x.command(cmdBeginSession, 0, -1) || !x.ack(cmdBeginSession, -1)) {
            return false;
        }
        for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
            if (!x.writePage(k, fill.data())) {
                return false;
            }
            x.stepBar();
        }
        if (!x.command(cmdEndSession, 0, -1)) {
            return false;
        }
    }
    return true;
}

// The bar does not move while pages are erased. The window's messages are answered
// after each erase as after each page write: each erase may take up to the transfer
// limit, and a window that looks at its queue for none of them is shown as not
// responding, its session-end and removal queries left waiting.
bool runErasePass(Exchanges& x, UpgradeView& view) {
    x.enter(UpgradePhase::erasing);
    view.setPhaseText(EraseText);
    if (!x.command(cmdBeginSession, 0, -1) || !x.ack(cmdBeginSession, -1)) {
        return false;
    }
    for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
        const int page = static_cast<int>(k);
        if (!x.command(cmdErasePage, pageAddress(k), page) || !x.ack(cmdErasePage, page)) {
            return false;
        }
        view.processMessages();
    }
    return true;
}

// Continues the session the erase pass began.
bool runProgramPass(Exchanges& x, UpgradeView& view,
                    std::span<const std::uint8_t, ProgrammedSize> image) {
    x.enter(UpgradePhase::programming);
    view.setBarPosition(0);
    view.setBarMax(ProgramBarMax);
    view.setPhaseText(ProgramText);
    for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
        if (!x.writePage(k, image.data() + k * PageSize)) {
            return false;
        }
        x.stepBar();
    }
    x.enter(UpgradePhase::closing);
    return x.command(cmdEndSession, 0, -1);
}

} // namespace

std::optional<UpgradeFailure>
runUpgradeExchanges(AdaptorPort& port, UpgradeView& view,
                    std::span<const std::uint8_t, ProgrammedSize> image) {
    Exchanges x(port, view);
    const bool done =
        runTestSessions(x, view) && runErasePass(x, view) && runProgramPass(x, view, image);
    if (done) {
        return std::nullopt;
    }
    view.setPhaseText(FailedText);
    return x.failure();
}

} // namespace qdx
