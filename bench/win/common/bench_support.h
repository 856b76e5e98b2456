#pragma once
// Shared by the Windows benchmarks: the simulated adaptor without a traffic log
// (so that its log does not weigh on the figures), timing and the median.
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace qdx::bench {

using Clock = std::chrono::steady_clock;

// qdxsim.exe with `extraArgs`, once it reports ready; throws when it does not.
std::unique_ptr<e2e::ChildProcess> startSimulator(const std::vector<std::wstring>& extraArgs = {});
void stopSimulator(e2e::ChildProcess& simulator);

double millisecondsBetween(Clock::time_point from, Clock::time_point to);
double median(std::vector<double> values);

// How a set of values lies: the median, the lowest and highest, and the quartiles
// (linear between the two nearest ranks, as a spreadsheet's QUARTILE does).
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    double q1 = 0;
    double q3 = 0;
    std::size_t count = 0;
    double iqr() const { return q3 - q1; }
};
Spread spreadOf(std::vector<double> values);

// A ratio from paired runs, each pair's program and baseline back to back: the
// per-pair ratios' spread as figures "<name>" (the median), "<name>_low",
// "<name>_high", "<name>_q1", "<name>_q3" and "<name>_pairs".
void printRatioFigures(const char* name, const std::vector<double>& perPairRatios);

// "FIGURE name value unit": the lines bench.sh collects into its table.
void printFigure(const char* name, double value, const char* unit);

// Runs a benchmark's body and turns an escaping exception into a message and exit code 1.
int runMain(const char* name, int (*body)());

} // namespace qdx::bench
