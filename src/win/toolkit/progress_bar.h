#pragma once
// A horizontal progress bar (msctls_progress32). The position always lies within
// Min..Max: a value beyond is held at the nearer end, and reading it back gives
// the held value.
#include "control.h"

namespace qdx::vcl {

struct TProgressBarDesign {
    int Id = 0;
    TBounds Bounds;
    int Min = 0;
    int Max = 100;
    int Position = 0;
    int Step = 10;
};

class TProgressBar : public TControl {
  public:
    TProgressBar(TForm& parent, const TProgressBarDesign& design);

    int Position() const { return position_; }
    void SetPosition(int position);
    int Min() const { return min_; }
    void SetMin(int min);
    int Max() const { return max_; }
    void SetMax(int max);
    int Step() const { return step_; }
    void SetStep(int step);

  private:
    void Update();

    int min_;
    int max_;
    int position_;
    int step_;
};

} // namespace qdx::vcl
