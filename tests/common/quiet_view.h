#pragma once
// An upgrade view that shows nothing: for runs whose window does not matter.
#include "upgrade_sequence.h"

namespace qdx::test {

class QuietView final : public qdx::UpgradeView {
  public:
    void setPhaseText(const char*) override {}
    int barPosition() override { return position_; }
    void setBarPosition(int position) override { position_ = position; }
    void setBarMax(int) override {}
    void processMessages() override {}

  private:
    int position_ = 0;
};

} // namespace qdx::test
