// Time from process creation to the main window shown (and, where there is one, the
// adaptor's version in Label14), and the peak working set just before each
// process is closed: quillodex-upgrade.exe with the simulated adaptor against a
// plain C program that does the same work (bench_same_work.exe) and against a bare
// one-window program, in the same Wine.
//
// The machine is shared, and its load moves within seconds: every ratio comes from
// pairs, the program and its baseline started back to back, and is reported as the
// median of the per-pair ratios with their spread. In a pair the program starts
// between its two baselines, --repeats times, the order turning round each time
// and from pair to pair (same work, program, bare, bare, program, same work; then
// bare first), and each kind keeps its quicker start: other work on the machine
// only ever adds time. Pairs go on until the start-up ratio's interquartile range
// is narrower than its distance to the goal (at least --min-pairs, at most
// --max-pairs, and none begun after --seconds).
//
// Then the phases of the program's own start-up, from its traced copy
// (bench_traced_program.exe), and of the same work's traced copy, paired the same
// way (--traced-runs pairs); and one traced start of each with Wine's loaddll trace,
// whose "LOADS" lines let bench.sh tell which libraries each phase loaded.
#include <windows.h>
#include <psapi.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "form1_ids.h"

namespace {

using namespace qdx;
using bench::Clock;

// The start-up goal: within this many times the same-work program.
constexpr double SameWorkGoal = 1.05;

struct Plan {
    int minPairs = 15;
    int maxPairs = 40;
    double seconds = 120; // no new pair after this long
    int tracedRuns = 8;
    // Starts of each kind in one pair; the pair keeps the quicker of them.
    int repeats = 2;
};

Plan planFromArguments(int argc, char** argv) {
    Plan plan;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::strtod(argv[i + 1], nullptr);
        if (option == "--min-pairs") {
            plan.minPairs = static_cast<int>(value);
        } else if (option == "--max-pairs") {
            plan.maxPairs = static_cast<int>(value);
        } else if (option == "--seconds") {
            plan.seconds = value;
        } else if (option == "--repeats") {
            plan.repeats = static_cast<int>(value) > 0 ? static_cast<int>(value) : 1;
        } else if (option == "--traced-runs") {
            plan.tracedRuns = static_cast<int>(value);
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
        }
    }
    if (plan.maxPairs < plan.minPairs) {
        plan.maxPairs = plan.minPairs;
    }
    return plan;
}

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

// What a traced copy reports: each phase's time since the start, in ms, and its mark
// as the performance counter read it.
struct Trace {
    std::map<std::string, double> phases;
    std::map<std::string, long long> marks;
    DWORD pid = 0;
};

// Starts `exe`, waits for its window of `className` (and a version text when
// `versionLabel` is set), notes the time, its peak working set, then closes it.
// With `trace`, the process's "PHASE name counter" lines. `environment` is added to
// the child's.
std::optional<Sample> measure(const wchar_t* exe, const char* className, bool versionLabel,
                              Trace* trace = nullptr,
                              std::vector<std::pair<std::wstring, std::wstring>> environment = {}) {
    e2e::ChildOptions options = trace ? e2e::ChildOptions::piped() : e2e::ChildOptions{};
    options.environment = std::move(environment);
    const long long c0 = counterNow();
    const auto t0 = Clock::now();
    e2e::ChildProcess process(e2e::binPath(exe), {}, options);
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
    if (trace) {
        trace->pid = process.pid();
        while (auto line = process.readLine(std::chrono::milliseconds(500))) {
            char name[32] = {};
            long long at = 0;
            if (std::sscanf(line->c_str(), "PHASE %31s %lld", name, &at) == 2) {
                trace->phases[name] = counterMs(c0, at);
                trace->marks[name] = at;
            }
        }
        trace->phases["shown"] = counterMs(c0, c1);
        trace->marks["start"] = c0;
        trace->marks["shown"] = c1;
    }
    return sample;
}

struct Phase {
    const char* mark;
    const char* what;
};

// Each phase as the median of its time since the previous mark, with its lowest and
// highest; printed, and as figures "<prefix><mark>_ms" (and _low_ms, _high_ms), with
// the median time from the start to the mark as "<prefix><mark>_at_ms".
void printPhases(const char* title, const std::string& prefix, const std::vector<Trace>& runs,
                 const std::vector<Phase>& order) {
    std::printf("%s\n", title);
    const char* previous = nullptr;
    for (const auto& phase : order) {
        std::vector<double> spans;
        for (const auto& run : runs) {
            const auto at = run.phases.find(phase.mark);
            const auto before = previous ? run.phases.find(previous) : run.phases.end();
            if (at != run.phases.end() && (previous == nullptr || before != run.phases.end())) {
                spans.push_back(at->second - (previous ? before->second : 0.0));
            }
        }
        if (!spans.empty()) {
            // The time from the start to this mark, for sums of phases.
            std::vector<double> at;
            for (const auto& run : runs) {
                if (const auto found = run.phases.find(phase.mark); found != run.phases.end()) {
                    at.push_back(found->second);
                }
            }
            bench::printFigure((prefix + phase.mark + "_at_ms").c_str(), bench::median(at), "ms");
            const bench::Spread spread = bench::spreadOf(spans);
            std::printf("  %-17s %8.2f ms (%.2f-%.2f)  %s\n", phase.mark, spread.median, spread.low,
                        spread.high, phase.what);
            bench::printFigure((prefix + phase.mark + "_ms").c_str(), spread.median, "ms");
            bench::printFigure((prefix + phase.mark + "_low_ms").c_str(), spread.low, "ms");
            bench::printFigure((prefix + phase.mark + "_high_ms").c_str(), spread.high, "ms");
        }
        previous = phase.mark;
    }
}

// One traced run with Wine's loaddll trace, time-stamped. Wine writes the trace to
// the Unix standard error this process hands down, so it lands in this benchmark's
// log beside these lines: "LOADS <who> pid <hex>" and "LOADS <who> <mark> <ms>", the
// marks in the trace's own time base (Wine's tick count, which it takes from the
// same monotonic clock as the performance counter).
void traceLoads(const char* who, const wchar_t* exe, const char* className) {
    Trace trace;
    if (!measure(exe, className, true, &trace, {{L"WINEDEBUG", L"+timestamp,+pid,+loaddll"}})) {
        std::fprintf(stderr, "the loaddll trace of %s did not show its window\n", who);
        return;
    }
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::printf("LOADS %s pid %04lx\n", who, static_cast<unsigned long>(trace.pid));
    for (const auto& [mark, counter] : trace.marks) {
        const double ms =
            static_cast<double>(counter) * 1000.0 / static_cast<double>(frequency.QuadPart);
        std::printf("LOADS %s %s %.3f\n", who, mark.c_str(), ms);
    }
    std::fflush(stdout);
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

struct Launch {
    const wchar_t* exe;
    const char* className;
    bool versionLabel;
};

const Launch Program{L"quillodex-upgrade.exe", qdx::form1::WindowClass, true};
const Launch SameWork{L"bench_same_work.exe", "SameWork", true};
const Launch Bare{L"bench_bare_window.exe", "BareWindow", false};

// One start, also listed on its own in the log, before the pair keeps the quicker.
std::optional<Sample> launch(const Launch& what) {
    const auto sample = measure(what.exe, what.className, what.versionLabel);
    if (sample) {
        std::printf("  start %ls %.1f ms\n", what.exe, sample->startMs);
    }
    return sample;
}

// True once the ratios say on which side of the goal the start-up lies: the middle
// half of the per-pair ratios is narrower than the median's distance to the goal.
bool settled(const std::vector<double>& ratios) {
    const bench::Spread spread = bench::spreadOf(ratios);
    return !ratios.empty() && spread.iqr() < std::fabs(SameWorkGoal - spread.median);
}

Plan plan;

int run() {
    auto simulator = bench::startSimulator();
    // Every kind once, not counted: Wine loads and caches what they all use.
    for (const Launch* what : {&Program, &SameWork, &Bare}) {
        if (!launch(*what)) {
            std::fprintf(stderr, "warm-up: the window of %ls did not appear\n", what->exe);
            return 1;
        }
    }
    std::vector<double> programStart, bareStart, sameStart, programPeak, barePeak, samePeak;
    std::vector<double> sameRatio, bareRatio, peakRatio;
    const auto began = Clock::now();
    const char* stopped = "the largest number of pairs";
    for (int k = 0; k < plan.maxPairs; ++k) {
        if (k >= plan.minPairs) {
            if (settled(sameRatio)) {
                stopped = "the start-up ratio's interquartile range is narrower than its "
                          "distance to the goal";
                break;
            }
            if (bench::millisecondsBetween(began, Clock::now()) > plan.seconds * 1000) {
                stopped = "the time allowed";
                break;
            }
        }
        // The program between its baselines, `repeats` times, the order turning round
        // each time: with two, same work, program, bare, bare, program, same work.
        std::optional<Sample> program, same, bare;
        const auto quicker = [](std::optional<Sample>& kept, const std::optional<Sample>& next) {
            if (next && (!kept || next->startMs < kept->startMs)) {
                kept = next;
            }
            return next.has_value();
        };
        bool ok = true;
        for (int j = 0; j < plan.repeats && ok; ++j) {
            const bool sameFirst = (k + j) % 2 == 0;
            ok = quicker(sameFirst ? same : bare, launch(sameFirst ? SameWork : Bare)) &&
                 quicker(program, launch(Program)) &&
                 quicker(sameFirst ? bare : same, launch(sameFirst ? Bare : SameWork));
        }
        if (!ok) {
            std::fprintf(stderr, "pair %d: a window did not appear\n", k + 1);
            return 1;
        }
        programStart.push_back(program->startMs);
        sameStart.push_back(same->startMs);
        bareStart.push_back(bare->startMs);
        programPeak.push_back(program->peakKb);
        samePeak.push_back(same->peakKb);
        barePeak.push_back(bare->peakKb);
        sameRatio.push_back(program->startMs / same->startMs);
        bareRatio.push_back(program->startMs / bare->startMs);
        peakRatio.push_back(program->peakKb / bare->peakKb);
        std::printf("pair %d (%s first): program %.1f ms %.0f KB, same work %.1f ms, bare window "
                    "%.1f ms %.0f KB; ratios %.3f and %.3f\n",
                    k + 1, k % 2 == 0 ? "same work" : "bare window", program->startMs,
                    program->peakKb, same->startMs, bare->startMs, bare->peakKb, sameRatio.back(),
                    bareRatio.back());
        std::fflush(stdout);
    }
    std::printf("%zu pairs; stopped at %s\n", sameRatio.size(), stopped);

    // The traced copies in pairs too, as the start-up's: each kind keeps its quicker
    // start of the pair, the order turning round within the pair and between pairs.
    std::vector<Trace> phases, samePhases;
    for (int i = 0; i < plan.tracedRuns; ++i) {
        std::optional<Trace> traced, sameTraced;
        double tracedMs = 0, sameTracedMs = 0;
        const auto keepQuicker = [](std::optional<Trace>& kept, double& keptMs, const wchar_t* exe,
                                    const char* className) {
            Trace trace;
            const auto sample = measure(exe, className, true, &trace);
            if (sample && (!kept || sample->startMs < keptMs)) {
                kept = trace;
                keptMs = sample->startMs;
            }
            return sample.has_value();
        };
        bool ok = true;
        for (int j = 0; j < plan.repeats && ok; ++j) {
            const auto runProgram = [&] {
                return keepQuicker(traced, tracedMs, L"bench_traced_program.exe",
                                   qdx::form1::WindowClass);
            };
            const auto runSame = [&] {
                return keepQuicker(sameTraced, sameTracedMs, L"bench_same_work_traced.exe",
                                   "SameWork");
            };
            ok = (i + j) % 2 == 0 ? (runProgram() && runSame()) : (runSame() && runProgram());
        }
        if (!ok) {
            std::fprintf(stderr, "traced pair %d: a window did not appear\n", i + 1);
            return 1;
        }
        phases.push_back(*traced);
        samePhases.push_back(*sameTraced);
    }
    traceLoads("program", L"bench_traced_program.exe", qdx::form1::WindowClass);
    traceLoads("same-work", L"bench_same_work_traced.exe", "SameWork");
    bench::stopSimulator(*simulator);

    printPhases("Phases of the program's start-up (traced copy):", "startup_phase_", phases,
                ProgramPhases);
    printPhases("Phases of the same work in plain C (traced copy):", "startup_same_phase_",
                samePhases, SameWorkPhases);
    bench::printFigure("startup_program_ms", bench::median(programStart), "ms");
    bench::printFigure("startup_bare_ms", bench::median(bareStart), "ms");
    bench::printFigure("startup_same_work_ms", bench::median(sameStart), "ms");
    bench::printRatioFigures("startup_same_work_ratio", sameRatio);
    bench::printRatioFigures("startup_ratio", bareRatio);
    bench::printFigure("startup_settled", settled(sameRatio) ? 1 : 0, "");
    bench::printFigure("peak_ws_program_kb", bench::median(programPeak), "KB");
    bench::printFigure("peak_ws_bare_kb", bench::median(barePeak), "KB");
    bench::printFigure("peak_ws_same_work_kb", bench::median(samePeak), "KB");
    bench::printRatioFigures("peak_ws_ratio", peakRatio);
    bench::printFigure("startup_seconds", bench::millisecondsBetween(began, Clock::now()) / 1000,
                       "s");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    plan = planFromArguments(argc, argv);
    return bench::runMain("bench_startup", run);
}
