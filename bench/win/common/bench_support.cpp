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
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void printFigure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %s %.3f %s\n", name, value, unit);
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
