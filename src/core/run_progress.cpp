/*
 * Maps the phase texts and bar steps it is told to one percentage. phase() picks the part of the
 * run, barPosition() counts steps, and both recompute through update(), so percent() only returns
 * the stored value.
 */
#include "run_progress.h"

#include "geometry.h"
#include "upgrade_sequence.h"

#include <algorithm>

namespace qdx {
namespace {

constexpr int TestingShare = 40;
constexpr int ErasingPercent = 45;
constexpr int ProgrammingStart = 50;

} // namespace

void RunProgress::phase(std::string_view text) {
    if (text == TestingText) {
        part_ = Part::testing;
    } else if (text == EraseText) {
        part_ = Part::erasing;
    } else if (text == ProgramText) {
        part_ = Part::programming;
    } else {
        part_ = Part::other; // "Failed!": the value stays where the run stopped
    }
    update();
}

// Only a position of 0 restarts the count; phase() leaves steps_ as it was.
void RunProgress::barPosition(int position) {
    // The window's bar holds at its maximum before the pass ends: count its steps.
    steps_ = position == 0 ? 0 : steps_ + 1;
    update();
}

int RunProgress::percent() const {
    return percent_;
}

void RunProgress::update() {
    constexpr int TestSteps = static_cast<int>(TestPassCount * FirmwarePageCount);
    constexpr int ProgramSteps = static_cast<int>(FirmwarePageCount);
    switch (part_) {
    case Part::testing:
        // Multiplied before dividing, as steps / TestSteps in int would stay 0 until the last
        // step. Half the steps give 20; extra steps stay at 40.
        percent_ = std::min(steps_, TestSteps) * TestingShare / TestSteps;
        break;
    case Part::erasing:
        percent_ = ErasingPercent;
        break;
    case Part::programming:
        // Half the pages give 50 + 25 = 75, all of them 100.
        percent_ = ProgrammingStart +
                   std::min(steps_, ProgramSteps) * (100 - ProgrammingStart) / ProgramSteps;
        break;
    case Part::other:
        break;
    }
}

} // namespace qdx
