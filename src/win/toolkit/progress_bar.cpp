/*
 * Keeps range, position and step in its own fields and pushes them to the control. Changes of
 * range or position are stored first, then clamped and sent by Update; the step goes to the
 * control directly.
 */
#include "progress_bar.h"

#include <algorithm>

#include <commctrl.h>

namespace qdx::vcl {

TProgressBar::TProgressBar(TForm& parent, const TProgressBarDesign& design)
    : TControl(parent, design.Id, PROGRESS_CLASSA, WS_VISIBLE, design.Bounds, {}), min_(design.Min),
      max_(std::max(design.Min, design.Max)), position_(design.Position), step_(design.Step) {
    if (Handle() != nullptr) {
        ::SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    }
    Update();
}

void TProgressBar::SetPosition(int position) {
    position_ = position;
    Update();
}

// A minimum above the maximum drags the maximum along: from 0..100, SetMin(150) gives 150..150,
// because std::clamp in Update needs a range that is not reversed.
void TProgressBar::SetMin(int min) {
    min_ = min;
    max_ = std::max(max_, min_);
    Update();
}

void TProgressBar::SetMax(int max) {
    max_ = max;
    min_ = std::min(min_, max_);
    Update();
}

void TProgressBar::SetStep(int step) {
    step_ = step;
    if (Handle() != nullptr) {
        ::SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    }
}

void TProgressBar::Update() {
    // Held here, not only by the control: the value read back must be the one shown.
    position_ = std::clamp(position_, min_, max_);
    if (Handle() != nullptr) {
        ::SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_),
                       static_cast<LPARAM>(max_));
        ::SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    }
}

} // namespace qdx::vcl
