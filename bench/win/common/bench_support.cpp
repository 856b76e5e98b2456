/*
 * Starts and stops the simulated adaptor for the Windows benchmarks and turns their timings into
 * FIGURE lines. A benchmark's body runs inside runMain, gets the adaptor from startSimulator,
 * which blocks until the child prints "ready", and hands it to stopSimulator at the end. Value
 * lists are taken by copy and sorted here, so callers keep their own order. printRatioFigures gets
 * its numbers from spreadOf and prints them through printFigure.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qdx::bench {

std::unique_ptr<e2e::ChildProcess> startSimulator(const std::vector<std::wstring>& extraArgs) {
    std::vector<std::wstring> args{L"--parent-pid", std::to_wstring(::GetCurrentProcessId())};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    auto simulator = std::make_unique<e2e::ChildProcess>(e2e::binPath(L"qdxsim.exe"), args,
                                                         e2e::ChildOptions::piped());
    for (;;) {
        // The 20 seconds apply to each line, not to the whole start. Lines other than "ready" are
        // read and dropped.
        const auto line = simulator->readLine(std::chrono::seconds(20));
        if (!line) {
            throw std::runtime_error("qdxsim.exe did not report ready");
        }
        if (*line == "ready") {
            return simulator;
        }
    }
}

void stopSimulator(e2e::ChildProcess& simulator) {
    simulator.writeLine("quit");
    simulator.closeStdin();
    // The child is first asked to leave, by "quit" and the end of its input; kill() is only the
    // fallback after 10 seconds.
    if (!simulator.wait(std::chrono::seconds(10))) {
        simulator.kill();
    }
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // An even count has no middle value, so the two around it are averaged: 1, 2, 4, 10 gives 3.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {

// The value at fraction `at` (0..1) of the sorted values, linear between ranks.
double quantile(const std::vector<double>& sorted, double at) {
    // The list must not be empty, or size() - 1 would wrap round. For 10, 20, 40, 80 at 0.25 the
    // rank is 0.75, which gives 10 + (20 - 10) * 0.75 = 17.5.
    const double rank = at * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(rank);
    // At fraction 1 the rank is the last index, and this limit keeps the upper neighbour inside
    // the list.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double part = rank - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * part;
}

} // namespace

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    spread.count = values.size();
    spread.low = values.front();
    spread.high = values.back();
    spread.median = quantile(values, 0.5);
    spread.q1 = quantile(values, 0.25);
    spread.q3 = quantile(values, 0.75);
    return spread;
}

void printRatioFigures(const char* name, const std::vector<double>& perPairRatios) {
    const Spread s = spreadOf(perPairRatios);
    const std::string base = name;
    printFigure(name, s.median, "x");
    printFigure((base + "_low").c_str(), s.low, "x");
    printFigure((base + "_high").c_str(), s.high, "x");
    printFigure((base + "_q1").c_str(), s.q1, "x");
    printFigure((base + "_q3").c_str(), s.q3, "x");
    printFigure((base + "_pairs").c_str(), static_cast<double>(s.count), "pairs");
}

void printFigure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %s %.3f %s\n", name, value, unit);
    // Sends the line out at once even when the output is a pipe, where it would otherwise sit in
    // the buffer.
    std::fflush(stdout);
}

int runMain(const char* name, int (*body)()) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

} // namespace qdx::bench
