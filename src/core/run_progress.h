#pragma once
// The whole run's progress in percent, for the task-bar button, from what the
// window's bar is told: the test sessions fill the first 40, the erase pass (whose
// bar does not move) stands at 45, the programming pass fills the rest. Only the
// last programmed page reaches 100.
#include <string_view>

namespace qdx {

class RunProgress {
  public:
    // The phase text the window shows (TestingText, EraseText, ProgramText, ...).
    void phase(std::string_view text);
    // Each page steps the bar; a pass starts it at 0.
    void barPosition(int position);
    int percent() const;

  private:
    enum class Part { testing, erasing, programming, other };
    Part part_ = Part::other;
    int steps_ = 0; // pages the pass has stepped the bar for
    int percent_ = 0;
    void update();
};

} // namespace qdx
