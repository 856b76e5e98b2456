// During a whole upgrade against the simulated adaptor (3 ms before each reply),
// one thread sends the program's window WM_NULL about every millisecond and notes
// when each is answered; another notes when Label5 changes. The longest time
// between two answers is reported outside the erase pass and across it: the program
// answers after every page write and every erase, so both stay short.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "form1_ids.h"
#include "uidrive.h"

namespace {

using namespace qdx;
using namespace std::chrono_literals;
using bench::Clock;

// findBox compares the whole text, so this has to match the program's box character for character.
constexpr wchar_t SuccessText[] = L"Upgrade Success! Please remove Quillodex!";

// InternalGetWindowText reads the stored text without sending the window a message, so polling
// neither waits for a busy program nor gives it work. Failure and an empty text both come back as
// "".
std::wstring textNow(HWND control) {
    std::array<wchar_t, 128> text{};
    const int n = ::InternalGetWindowText(control, text.data(), static_cast<int>(text.size()));
    return std::wstring(text.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

// A box with any other text counts as not found, so a caller that is waiting goes on until its own
// timeout.
HWND findBox(DWORD pid, const wchar_t* text) {
    HWND box = uidrive::findMessageBox(std::nullopt, pid);
    if (!box) {
        return nullptr;
    }
    const auto info = uidrive::readMessageBox(box);
    return info && info->text == text ? box : nullptr;
}

// Waits for the adaptor to show, opens the confirmation box, starts two watching threads and only
// then presses OK. The gaps are worked out after both threads have ended.
int run() {
    auto simulator = bench::startSimulator({L"--reply-delay", L"3"});
    e2e::Program program;
    HWND form = program.mainWindow(20s);
    if (!form ||
        !uidrive::waitUntil(
            [&] { return !textNow(::GetDlgItem(form, qdx::form1::Label14Id)).empty(); }, 20s)) {
        std::fputs("the program's window did not show the adaptor\n", stderr);
        return 1;
    }
    HWND label5 = ::GetDlgItem(form, qdx::form1::Label5Id);
    uidrive::clickButton(form, qdx::form1::BitBtn3Id);
    HWND confirm = uidrive::waitForMessageBox(10s, std::nullopt, program.pid());
    if (!confirm) {
        std::fputs("no confirmation box\n", stderr);
        return 1;
    }

    std::atomic<bool> stop{false};
    // Guards the answers and the three phase times while the threads run. The main thread reads
    // them without it, which is sound only after both joins.
    std::mutex mutex;
    std::vector<Clock::time_point> answers;
    // A zero time means that the phase's text was never seen.
    Clock::time_point testStart{}, eraseStart{}, programStart{};
    std::thread prober([&] {
        while (!stop) {
            DWORD_PTR result = 0;
            // WM_NULL has no effect of its own, so the call returns as soon as the window's thread
            // gets round to its messages. A timed-out probe adds no entry; the stall then shows as
            // a longer gap to the next answer.
            if (::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) {
                std::lock_guard lock(mutex);
                answers.push_back(Clock::now());
            }
            ::Sleep(1);
        }
    });
    std::thread phases([&] {
        std::wstring last;
        while (!stop) {
            const std::wstring now = textNow(label5);
            // Only a change of text is noted, so each time is that of the first poll that saw the
            // new text.
            if (now != last) {
                std::lock_guard lock(mutex);
                if (now == L"Testing...") {
                    testStart = Clock::now();
                } else if (now == L"Erase...") {
                    eraseStart = Clock::now();
                } else if (now == L"Program...") {
                    programStart = Clock::now();
                }
                last = now;
            }
            ::Sleep(0);
        }
    });
    // Taken before OK is pressed, so the first gap includes the program's reaction to the click.
    const auto begin = Clock::now();
    uidrive::pressOk(confirm);
    HWND success = nullptr;
    // The condition also stores the box it finds; after 120 seconds without one, success stays
    // null and the run is reported as failed.
    uidrive::waitUntil([&] { return (success = findBox(program.pid(), SuccessText)) != nullptr; },
                       120s);
    const auto end = Clock::now();
    stop = true;
    prober.join();
    phases.join();
    if (!success || eraseStart == Clock::time_point{} || programStart == Clock::time_point{}) {
        std::fputs("the upgrade did not run through\n", stderr);
        return 1;
    }

    // Gaps between answers; one that overlaps the erase pass counts as inside it.
    double outside = 0, inside = 0;
    std::size_t counted = 0;
    Clock::time_point previous = begin;
    Clock::time_point outsideAt = begin;
    for (const auto& t : answers) {
        // Answers from before OK or after the success box was found are no part of the upgrade.
        if (t < begin || t > end) {
            continue;
        }
        const double gap = bench::millisecondsBetween(previous, t);
        // Two intervals overlap when each starts before the other ends. With the erase pass from
        // 100 to 400 ms, a gap from 90 to 105 counts as inside, one from 400 to 410 as outside.
        const bool overlapsErase = previous < programStart && t > eraseStart;
        double& longest = overlapsErase ? inside : outside;
        // Has to come before longest is raised, since afterwards no gap would be greater than it
        // and the place would never be noted.
        if (gap > longest && !overlapsErase) {
            outsideAt = t;
        }
        longest = std::max(longest, gap);
        previous = t;
        ++counted;
    }
    std::printf("upgrade %.0f ms, %zu answers, erase pass %.1f ms\n",
                bench::millisecondsBetween(begin, end), counted,
                bench::millisecondsBetween(eraseStart, programStart));
    // The tests run in the order of the phases, so the first one that holds names the phase in
    // which the longest outside gap ended.
    const char* where = outsideAt < testStart       ? "before the test sessions (extraction)"
                        : outsideAt < eraseStart    ? "in the test sessions"
                        : outsideAt <= programStart ? "at the erase pass"
                                                    : "in the programming pass or after it";
    std::printf("longest gap outside the erase pass ended %.1f ms after OK, %s\n",
                bench::millisecondsBetween(begin, outsideAt), where);
    bench::printFigure("max_gap_outside_erase_ms", outside, "ms");
    bench::printFigure("max_gap_erase_pass_ms", inside, "ms");

    uidrive::pressOk(success);
    // The box has to be gone before the main window is asked to close, as it is still being
    // dismissed when pressOk returns control here.
    uidrive::waitUntil([&] { return !::IsWindow(success); }, 10s);
    ::Sleep(200);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    // Anything but exit code 0 within 15 seconds leads to kill().
    if (program.wait(15s) != 0u) {
        program.process().kill();
    }
    bench::stopSimulator(*simulator);
    return 0;
}

} // namespace

int main() {
    return bench::runMain("bench_responsiveness", run);
}
