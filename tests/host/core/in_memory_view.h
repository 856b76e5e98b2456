#pragma once
// A window that lives in memory: it records the phase texts, every change of the
// bar and every round of message processing, each stamped with how many adaptor
// calls had been made by then. Its bar holds positions above the maximum at the
// maximum, as a real progress bar does.
#include "in_memory_adaptor.h"
#include "upgrade_sequence.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace qdx::test {

struct ViewEvent {
    enum class Kind { PhaseText, BarMax, BarPosition, ProcessMessages };
    Kind kind = Kind::PhaseText;
    std::string text;      // PhaseText
    int requested = 0;     // BarMax, BarPosition: the value passed in
    int position = 0;      // the bar's position after the event
    int maximum = 0;       // the bar's maximum after the event
    std::size_t calls = 0; // adaptor calls made before the event

    bool operator==(const ViewEvent&) const = default;
};

void PrintTo(const ViewEvent& event, std::ostream* os);

class InMemoryView final : public UpgradeView {
  public:
    // `adaptor` stamps the events; the bar starts as the window shows it before
    // the first upgrade: position 0 of 100.
    explicit InMemoryView(const InMemoryAdaptor& adaptor) : adaptor_(adaptor) {}

    void setPhaseText(const char* text) override;
    int barPosition() override { return position_; }
    void setBarPosition(int position) override;
    void setBarMax(int maximum) override;
    void processMessages() override;

    const std::vector<ViewEvent>& events() const { return events_; }
    const std::string& phaseText() const { return text_; }
    int position() const { return position_; }
    int maximum() const { return maximum_; }
    std::size_t processCount() const;

  private:
    void record(ViewEvent::Kind kind, std::string text, int requested);

    const InMemoryAdaptor& adaptor_;
    std::vector<ViewEvent> events_;
    std::string text_;
    int position_ = 0;
    int maximum_ = 100;
};

} // namespace qdx::test
