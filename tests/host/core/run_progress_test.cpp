// The task-bar's percent over a whole run, fed from the in-memory run's view calls.
#include "run_progress.h"

#include "expected_upgrade.h"
#include "in_memory_adaptor.h"
#include "upgrade_sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qdx::test::Direction;
using qdx::test::Fault;

// A view that feeds the progress and records each percent it gives.
class ProgressView final : public qdx::UpgradeView {
  public:
    void setPhaseText(const char* text) override {
        record([&] { progress.phase(text); });
    }
    int barPosition() override { return position_; }
    void setBarPosition(int position) override {
        position_ = std::min(position, max_);
        record([&] { progress.barPosition(position_); });
    }
    void setBarMax(int maximum) override { max_ = maximum; }
    void processMessages() override {}

    qdx::RunProgress progress;
    std::vector<int> percents;

  private:
    template <class F> void record(F f) {
        f();
        percents.push_back(progress.percent());
    }
    int position_ = 0;
    int max_ = 100;
};

std::optional<qdx::UpgradeFailure> runWith(qdx::test::InMemoryAdaptor& adaptor,
                                           ProgressView& view) {
    const std::vector<std::uint8_t> image = qdx::test::distinctiveImage();
    return qdx::runUpgradeExchanges(
        adaptor, view,
        std::span<const std::uint8_t, qdx::ProgrammedSize>(image.data(), qdx::ProgrammedSize));
}

TEST(RunProgress, RisesToOneHundredOnlyAtTheLastProgrammedPage) {
    qdx::test::InMemoryAdaptor adaptor;
    ProgressView view;
    ASSERT_FALSE(runWith(adaptor, view).has_value());
    const auto firstFull = std::find(view.percents.begin(), view.percents.end(), 100);
    ASSERT_NE(firstFull, view.percents.end());
    EXPECT_EQ(firstFull, view.percents.end() - 1);
    // The erase pass stands between the test sessions and the programming.
    EXPECT_NE(std::find(view.percents.begin(), view.percents.end(), 45), view.percents.end());
}

// The window's bar is full long before the test sessions end; the task-bar's
// value is never full before the programming.
TEST(RunProgress, AFailureAtTheEraseNeverShowsFull) {
    qdx::test::InMemoryAdaptor adaptor;
    adaptor.inject(Direction::Read, 11 * 14 + 1 + 5, Fault::FailedCall);
    ProgressView view;
    ASSERT_TRUE(runWith(adaptor, view).has_value());
    ASSERT_FALSE(view.percents.empty());
    EXPECT_EQ(*std::max_element(view.percents.begin(), view.percents.end()), 45);
    EXPECT_EQ(view.percents.back(), 45);
}

} // namespace
