// Time from process creation to the main window shown (and, for the program, the
// adaptor's version in Label14), and the peak working set just before each
// process is closed: quillodex-upgrade.exe with the simulated adaptor against a
// bare one-window program, alternating, in the same Wine.
#include <windows.h>
#include <psapi.h>

#include <array>
#include <cstdio>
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

// Starts `exe`, waits for its window of `className` (and a version text when
// `versionLabel` is set), notes the time, its peak working set, then closes it.
std::optional<Sample> measure(const wchar_t* exe, const char* className, bool versionLabel) {
    const auto t0 = Clock::now();
    e2e::ChildProcess process(e2e::binPath(exe), {});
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
    return sample;
}

int run() {
    auto simulator = bench::startSimulator();
    std::vector<double> programStart, bareStart, programPeak, barePeak;
    for (int i = 0; i <= Runs; ++i) { // run 0 warms Wine up and is not counted
        const auto program = measure(L"quillodex-upgrade.exe", qdx::form1::WindowClass, true);
        const auto bare = measure(L"bench_bare_window.exe", "BareWindow", false);
        if (!program || !bare) {
            std::fprintf(stderr, "run %d: a window did not appear\n", i);
            return 1;
        }
        if (i > 0) {
            programStart.push_back(program->startMs);
            bareStart.push_back(bare->startMs);
            programPeak.push_back(program->peakKb);
            barePeak.push_back(bare->peakKb);
            std::printf("run %d: program %.1f ms %.0f KB, bare window %.1f ms %.0f KB\n", i,
                        program->startMs, program->peakKb, bare->startMs, bare->peakKb);
        }
    }
    bench::stopSimulator(*simulator);
    const double ps = bench::median(programStart), bs = bench::median(bareStart);
    const double pp = bench::median(programPeak), bp = bench::median(barePeak);
    bench::printFigure("startup_program_ms", ps, "ms");
    bench::printFigure("startup_bare_ms", bs, "ms");
    bench::printFigure("startup_ratio", bs > 0 ? ps / bs : 0, "x");
    bench::printFigure("peak_ws_program_kb", pp, "KB");
    bench::printFigure("peak_ws_bare_kb", bp, "KB");
    bench::printFigure("peak_ws_ratio", bp > 0 ? pp / bp : 0, "x");
    return 0;
}

} // namespace

int main() {
    return bench::runMain("bench_startup", run);
}
