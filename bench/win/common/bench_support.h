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

// "FIGURE name value unit": the lines bench.sh collects into its table.
void printFigure(const char* name, double value, const char* unit);

// Runs a benchmark's body and turns an escaping exception into a message and exit code 1.
int runMain(const char* name, int (*body)());

} // namespace qdx::bench
