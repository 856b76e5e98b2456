#pragma once
// The adaptor side of an upgrade: the test sessions (TestPassCount), then one
// session that erases the firmware pages (FirmwarePageCount) and programs the
// image into them. Every exchange is
// checked; at the first one that fails nothing more is sent.
#include "geometry.h"
#include "port.h"
#include "texts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qdx {

// The phase text and the progress bar.
class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    virtual void setPhaseText(const char* text) = 0;
    // A bar holds positions above its maximum at the maximum.
    virtual int barPosition() = 0;
    virtual void setBarPosition(int position) = 0;
    virtual void setBarMax(int maximum) = 0;
};

// What the window shows while the exchanges run, and its messages answered between
// two exchanges.
class UpgradeView : public ProgressDisplay {
  public:
    // Dispatches every waiting window message; runs no idle work.
    virtual void processMessages() = 0;
};

inline constexpr int TestBarMax = 120;
inline constexpr int ProgramBarMax = 12;

enum class UpgradePhase { testing, erasing, programming, closing };
enum class ExchangeStep { command, pageData, reply };

struct UpgradeFailure {
    UpgradePhase phase = UpgradePhase::testing;
    ExchangeStep step = ExchangeStep::command;
    std::uint16_t command = 0; // the command whose exchange failed
    int session = 0;           // test session, from 1; 0 outside the test sessions
    int page = -1;             // page the exchange was about, from 0; -1 for none
    IoResult io;               // what the failed call reported
    std::size_t expected = 0;  // bytes it had to move
    // An erase command had gone out (or may have): the adaptor's firmware can no
    // longer be taken to be the old one.
    bool firmwareTouched = false;
};

// Runs the exchanges from the first test session to the final end-session packet.
// `image` is the verified copy of the programmed pages. Nothing on success.
std::optional<UpgradeFailure>
runUpgradeExchanges(AdaptorPort& port, UpgradeView& view,
                    std::span<const std::uint8_t, ProgrammedSize> image);

} // namespace qdx
