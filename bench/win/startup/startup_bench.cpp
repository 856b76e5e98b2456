// Time from process creation to the main window shown (and, where there is one, the
// adaptor's version in Label14), and the peak working set just before each
// process is closed: quillodex-upgrade.exe with the simulated adaptor against a
// bare one-window program and against a plain C program that does the same work
// (bench_same_work.exe), in turns, in the same Wine. Then the phases of the
// program's own start-up, from its traced copy (bench_traced_program.exe).
#include <windows.h>
#include <psapi.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "form1_ids.h"

namespace {

using namespace qdx;
using bench::Clock;

constexpr int Runs = 9;

struct Sample {
    double startMs = 0;
    double peakKb = 0;
};

struct Search {
    DWORD pid;
    const char* className;
    HWND found;
};

BOOL CALLBACK findVisible(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof name);
    if (pid == search->pid && ::IsWindowVisible(hwnd) && lstrcmpA(name, search->className) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

bool labelShowsText(HWND form, int id) {
    std::array<wchar_t, 64> text{};
    return ::InternalGetWindowText(::GetDlgItem(form, id), text.data(), 64) > 0;
}

double counterMs(long long from, long long to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

long long counterNow() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Starts `exe`, waits for its window of `className` (and a version text when
// `versionLabel` is set), notes the time, its peak working set, then closes it.
// With `phases`, the process's "PHASE name counter" lines, in ms from the start.
std::optional<Sample> measure(const wchar_t* exe, const char* className, bool versionLabel,
                              std::map<std::string, double>* phases = nullptr) {
    const long long c0 = counterNow();
    const auto t0 = Clock::now();
    e2e::ChildProcess process(e2e::binPath(exe), {},
                              phases ? e2e::ChildOptions::piped() : e2e::ChildOptions{});
    Search search{process.pid(), className, nullptr};
    const auto deadline = t0 + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        search.found = nullptr;
        ::EnumWindows(findVisible, reinterpret_cast<LPARAM>(&search));
        if (search.found &&
            (!versionLabel || labelShowsText(search.found, qdx::form1::Label14Id))) {
            break;
        }
        ::Sleep(1);
    }
    const auto t1 = Clock::now();
    const long long c1 = counterNow();
    if (!search.found) {
        return std::nullopt;
    }
    Sample sample;
    sample.startMs = bench::millisecondsBetween(t0, t1);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(process.handle(), &counters, sizeof counters)) {
        sample.peakKb = static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
    } else {
        sample.peakKb = -1;
    }
    ::PostMessageW(search.found, WM_CLOSE, 0, 0);
    if (process.wait(std::chrono::seconds(15)) != 0u) {
        std::fprintf(stderr, "a measured process did not exit with 0\n");
    }
    if (phases) {
        while (auto line = process.readLine(std::chrono::milliseconds(500))) {
            char name[32] = {};
            long long at = 0;
            if (std::sscanf(line->c_str(), "PHASE %31s %lld", name, &at) == 2) {
                (*phases)[name] = counterMs(c0, at);
            }
        }
        (*phases)["shown"] = counterMs(c0, c1);
    }
    return sample;
}

struct Phase {
    const char* mark;
    const char* what;
};

// Each phase as the median of its time since the previous mark; printed, and as
// figures "<prefix><mark>_ms".
void printPhases(const char* title, const std::string& prefix,
                 const std::vector<std::map<std::string, double>>& runs,
                 const std::vector<Phase>& order) {
    std::printf("%s\n", title);
    const char* previous = nullptr;
    for (const auto& phase : order) {
        std::vector<double> spans;
        for (const auto& run : runs) {
            const auto at = run.find(phase.mark);
            const auto before = previous ? run.find(previous) : run.end();
            if (at != run.end() && (previous == nullptr || before != run.end())) {
                spans.push_back(at->second - (previous ? before->second : 0.0));
            }
        }
        if (!spans.empty()) {
            const double ms = bench::median(spans);
            std::printf("  %-17s %8.2f ms  %s\n", phase.mark, ms, phase.what);
            bench::printFigure((prefix + phase.mark + "_ms").c_str(), ms, "ms");
        }
        previous = phase.mark;
    }
}

const std::vector<Phase> ProgramPhases = {
    {"entry", "process creation, loading, runtime start"},
    {"application", "application object, common controls, title"},
    {"lock", "single-instance lock"},
    {"components", "window, ten controls, fonts, SetupAPI bound"},
    {"connected", "discovery and opening the adaptor"},
    {"version", "version exchange and its text"},
    {"form-created", "rest of the window's creation"},
    {"shown", "showing and painting, until seen with the version"},
};

const std::vector<Phase> SameWorkPhases = {
    {"entry", "process creation, loading, runtime start"},
    {"controls-library", "common controls"},
    {"version", "SetupAPI bound, discovery, opening, version exchange"},
    {"window", "window, ten controls, fonts"},
    {"shown", "showing and painting, until seen with the version"},
};

int run() {
    auto simulator = bench::startSimulator();
    std::vector<double> programStart, bareStart, sameStart, programPeak, barePeak, samePeak;
    std::vector<std::map<std::string, double>> phases, samePhases;
    for (int i = 0; i <= Runs; ++i) { // run 0 warms Wine up and is not counted
        const auto program = measure(L"quillodex-upgrade.exe", qdx::form1::WindowClass, true);
        const auto bare = measure(L"bench_bare_window.exe", "BareWindow", false);
        const auto same = measure(L"bench_same_work.exe", "SameWork", true);
        std::map<std::string, double> traced;
        const auto tracedRun =
            measure(L"bench_traced_program.exe", qdx::form1::WindowClass, true, &traced);
        std::map<std::string, double> sameTraced;
        const auto sameTracedRun =
            measure(L"bench_same_work_traced.exe", "SameWork", true, &sameTraced);
        if (!program || !bare || !same || !tracedRun || !sameTracedRun) {
            std::fprintf(stderr, "run %d: a window did not appear\n", i);
            return 1;
        }
        if (i > 0) {
            programStart.push_back(program->startMs);
            bareStart.push_back(bare->startMs);
            sameStart.push_back(same->startMs);
            programPeak.push_back(program->peakKb);
            barePeak.push_back(bare->peakKb);
            samePeak.push_back(same->peakKb);
            phases.push_back(traced);
            samePhases.push_back(sameTraced);
            std::printf("run %d: program %.1f ms %.0f KB, same work %.1f ms %.0f KB, bare window "
                        "%.1f ms %.0f KB, traced program %.1f ms\n",
                        i, program->startMs, program->peakKb, same->startMs, same->peakKb,
                        bare->startMs, bare->peakKb, tracedRun->startMs);
        }
    }
    bench::stopSimulator(*simulator);
    printPhases("Phases of the program's start-up (traced copy):", "startup_phase_", phases,
                ProgramPhases);
    printPhases("Phases of the same work in plain C (traced copy):", "startup_same_phase_",
                samePhases, SameWorkPhases);
    const double ps = bench::median(programStart), bs = bench::median(bareStart);
    const double ss = bench::median(sameStart);
    const double pp = bench::median(programPeak), bp = bench::median(barePeak);
    const double sp = bench::median(samePeak);
    bench::printFigure("startup_program_ms", ps, "ms");
    bench::printFigure("startup_bare_ms", bs, "ms");
    bench::printFigure("startup_ratio", bs > 0 ? ps / bs : 0, "x");
    bench::printFigure("startup_same_work_ms", ss, "ms");
    bench::printFigure("startup_same_work_ratio", ss > 0 ? ps / ss : 0, "x");
    bench::printFigure("peak_ws_program_kb", pp, "KB");
    bench::printFigure("peak_ws_bare_kb", bp, "KB");
    bench::printFigure("peak_ws_ratio", bp > 0 ? pp / bp : 0, "x");
    bench::printFigure("peak_ws_same_work_kb", sp, "KB");
    return 0;
}

} // namespace

int main() {
    return bench::runMain("bench_startup", run);
}
