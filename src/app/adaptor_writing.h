#pragma once
// The part of an upgrade that writes the adaptor, and the box that tells how it went.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

#include "geometry.h"
#include "run_model.h"
#include "session_end_block.h"
#include "upgrade_sequence.h"

namespace qdx::app {

// What the window does once the exchanges have returned, behind one seam so that a
// test can record it in order.
class WritingReport {
  public:
    virtual ~WritingReport() = default;
    // Moves the run on, through the window's one door for stage changes.
    virtual void enterStage(qdx::RunStage stage) = 0;
    // A transfer was given up, or Windows removed the adaptor under the run: the
    // handle goes before any box is shown.
    virtual void dropAdaptor() = 0;
    // The result box; it waits for the user.
    virtual void showResult(const char* text, UINT flags) = 0;
};

struct AdaptorWriting {
    HWND window = nullptr;              // names the reason on Windows' shutdown screen
    const qdx::RunModel* run = nullptr; // what happened to the adaptor meanwhile
    WritingReport* report = nullptr;
    SessionEndBlockCalls* calls = &systemSessionEndBlockCalls();
};

// Runs every exchange of the upgrade with the session end, sleep and removal refused,
// lets them go as soon as the last exchange has returned, and only then shows the
// result box. The run is in its writing stage exactly while the exchanges run, and in
// its result stage from then on. The failure, if any.
std::optional<qdx::UpgradeFailure>
writeAdaptorThenReport(const AdaptorWriting& writing, qdx::AdaptorPort& port,
                       qdx::UpgradeView& view,
                       std::span<const std::uint8_t, qdx::ProgrammedSize> image);

} // namespace qdx::app
