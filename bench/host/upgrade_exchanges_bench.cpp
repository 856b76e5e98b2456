// What the host itself spends on an upgrade's exchanges, against an adaptor that
// answers at once, next to the least a real full-speed USB link can take: one 1 ms
// frame per synchronous transfer.
#include "geometry.h"
#include "upgrade_sequence.h"
#include "upgrade_steps.h"
#include "version.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Every packet, page and reply of a whole run, as the tests expect it.
const double kUpgradeTransfers = static_cast<double>(
    qdx::test::upgradeSteps(std::vector<std::uint8_t>(qdx::ProgrammedSize)).size());
// One packet + one reply.
constexpr double kVersionTransfers = 2;
// Multiplied by a transfer count this gives the floor: the two transfers of a version query need
// at least 2 ms on the link.
constexpr double kFrameSeconds = 0.001;

// Takes every write whole and fills every read; only counts the calls.
class InstantPort final : public qdx::AdaptorPort {
  public:
    qdx::IoResult write(const std::uint8_t*, std::size_t size) override {
        // Counted per call and not per byte, because the floor charges one frame for a transfer
        // whatever its size.
        ++calls;
        return {true, size};
    }
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override {
        ++calls;
        // Gives the host code defined bytes to decode. The fill runs inside the timed loop, so its
        // cost is charged to the host.
        std::memset(data, 0x5A, size);
        return {true, size};
    }
    // Never reset: it adds up over all iterations of one benchmark call, and reportTransfers
    // divides it again. Each benchmark function makes its own port, so counts do not mix.
    std::size_t calls = 0;
};

// Remembers the bar's position and maximum so that code reading the position back gets a
// consistent answer, while drawing and message handling cost nothing.
class NullView final : public qdx::UpgradeView {
  public:
    void setPhaseText(const char*) override {}
    int barPosition() override { return position_; }
    // Limits the position at the top only: with the initial maximum of 100, a request for 130 is
    // stored and read back as 100.
    void setBarPosition(int position) override { position_ = position < max_ ? position : max_; }
    void setBarMax(int maximum) override { max_ = maximum; }
    void processMessages() override {}

  private:
    int position_ = 0;
    int max_ = 100;
};

// Call it after the state loop, when the port holds the calls of every iteration. The count is
// checked first, so a time per transfer is never worked out from a wrong number of transfers.
void reportTransfers(benchmark::State& state, const InstantPort& port, double expected) {
    // For example, 1000 version queries make 2000 calls, so perRun is exactly 2. A single extra
    // call would give 2.001 and fail the comparison.
    const double perRun = static_cast<double>(port.calls) / static_cast<double>(state.iterations());
    if (perRun != expected) {
        state.SkipWithError("the run did not make the expected number of transfers");
        return;
    }
    state.counters["transfers/run"] = perRun;
    // The library multiplies by the iterations, divides by the time and inverts the result, which
    // leaves seconds per transfer: 2 transfers in each of 1000 iterations taking 1 ms in total
    // give 500 ns.
    state.counters["time/transfer"] = benchmark::Counter(
        expected, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The image, port and view are built before the loop, so only the exchanges are timed.
void BM_UpgradeExchanges(benchmark::State& state) {
    std::vector<std::uint8_t> image(qdx::ProgrammedSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The cast keeps the low byte, so i = 20 gives 260 - 256 = 4. As 13 is odd, all 256 byte
        // values occur before the pattern repeats.
        image[i] = static_cast<std::uint8_t>(i * 13);
    }
    const std::span<const std::uint8_t, qdx::ProgrammedSize> pages(image.data(), image.size());
    InstantPort port;
    NullView view;
    for (auto _ : state) {
        auto failure = qdx::runUpgradeExchanges(port, view, pages);
        benchmark::DoNotOptimize(failure);
        if (failure) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError("the upgrade failed against an adaptor that never fails");
            break;
        }
    }
    reportTransfers(state, port, kUpgradeTransfers);
}
// Wall-clock time, the same measure as the USB floor.
BENCHMARK(BM_UpgradeExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VersionQuery(benchmark::State& state) {
    InstantPort port;
    for (auto _ : state) {
        std::string text = qdx::queryVersionText(port);
        // Keeps the compiler from dropping a string that nothing reads. Its construction and
        // destruction are part of each timed iteration.
        benchmark::DoNotOptimize(text);
    }
    reportTransfers(state, port, kVersionTransfers);
}
BENCHMARK(BM_VersionQuery)->UseRealTime();

// Prints as usual and keeps each benchmark's mean time per run for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // Aggregate rows, such as the mean over repetitions, and failed runs are left out.
            // With repetitions, each one overwrites the entry before it, so the last one stays.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                // The accumulated time covers all iterations, hence the division. The function
                // name comes without suffixes such as "/real_time", so it matches the keys in
                // printFloorComparison.
                secondsPerRun[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }
    std::map<std::string, double> secondsPerRun;
};

void printFloorComparison(const SummaryReporter& reporter) {
    const std::map<std::string, double> transfers = {
        {"BM_UpgradeExchanges", kUpgradeTransfers},
        {"BM_VersionQuery", kVersionTransfers},
    };
    std::cout << "\nHost cost against the full-speed USB floor (one 1 ms frame per transfer):\n"
              << std::fixed;
    for (const auto& [name, seconds] : reporter.secondsPerRun) {
        const auto it = transfers.find(name);
        if (it == transfers.end()) {
            continue;
        }
        // A version query has a floor of 0.002 s, so a measured run of 1 us would print as 0.05 %
        // of it.
        const double floor = it->second * kFrameSeconds;
        std::cout << "  " << std::left << std::setw(20) << name << std::right
                  << std::setprecision(3) << std::setw(10) << seconds * 1e6 << " us per run, "
                  << std::setprecision(2) << std::setw(7) << seconds / it->second * 1e9
                  << " ns per transfer; floor " << std::setprecision(0) << floor * 1e3
                  << " ms; host cost " << std::setprecision(4) << seconds / floor * 100.0
                  << " % of the floor (goal < 1 %)\n";
    }
    std::cout << std::flush;
}

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left afterwards is unknown and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printFloorComparison(reporter);
    return 0;
}
