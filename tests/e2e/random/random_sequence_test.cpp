// Seeded random event sequences against whole runs: each seed plans an adaptor
// behaviour, sibling windows and a few Windows and user events placed at the run's
// waits, drives the real program through them, and judges the run's promises from
// the simulator's traffic log and flash, the boxes seen and the image file.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "key_input.h"
#include "random_plan.h"
#include "removal_records.h"
#include "run_driver.h"
#include "run_fixture.h"
#include "session_messages.h"
#include "sibling_window.h"
#include "support_logs.h"
#include "traffic_facts.h"
#include "uidrive.h"
#include "wire_bytes.h"

namespace qdx::e2e::random {
namespace {

namespace ud = qdx::uidrive;
namespace fm = qdx::e2e::fault_matrix;
using namespace std::chrono_literals;
using qdx::form1::BitBtn3Id;

// What CI runs: together they reach every wait, event and adaptor behaviour, and as
// many pairs of wait and event as 24 seeds could (CoverEveryKind checks the kinds);
// the last three put a session end agreed when idle, keys typed during the version
// read and a quit while the siblings close before otherwise quiet runs.
const std::vector<std::uint32_t> DefaultSeeds = {1134, 1813, 1008, 270,  578, 836, 2247, 2364, 2528,
                                                 2568, 56,   281,  366,  415, 473, 1125, 1245, 686,
                                                 1890, 775,  929,  1753, 901, 978, 563,  1136, 475};

// QDX_RANDOM_SEED=s replays one seed; QDX_RANDOM_SEEDS=N adds N fresh ones.
std::vector<std::uint32_t> seedsToRun() {
    if (const char* one = std::getenv("QDX_RANDOM_SEED"); one && *one) {
        return {static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10))};
    }
    std::vector<std::uint32_t> seeds = DefaultSeeds;
    if (const char* more = std::getenv("QDX_RANDOM_SEEDS"); more && *more) {
        std::random_device fresh;
        for (long i = std::strtol(more, nullptr, 10); i > 0; --i) {
            seeds.push_back(fresh() % 1000000u);
        }
    }
    return seeds;
}

// The counts of the host's packets in the traffic log so far.
struct Wire {
    int upgrade = 0; // every packet but the version query
    int writePages = 0;
    int erases = 0;
    int versionQueries = 0;
};

Wire wireOf(const Simulator& sim) {
    Wire w;
    for (const auto& line : sim.trafficLines()) {
        if (line.direction != '>' || line.bytes.size() != 10) {
            continue;
        }
        const int code = line.bytes[0] | (line.bytes[1] << 8);
        if (code == qdx::test::kQueryVersion) {
            ++w.versionQueries;
            continue;
        }
        ++w.upgrade;
        w.writePages += code == qdx::test::kWritePage ? 1 : 0;
        w.erases += code == qdx::test::kErasePage ? 1 : 0;
    }
    return w;
}

// Entries naming C:\upgrade.tmp among the renames Windows does at the next start:
// how a file held open is marked for deletion at restart.
int pendingDeletions() {
    DWORD size = 0;
    constexpr wchar_t Key[] = L"System\\CurrentControlSet\\Control\\Session Manager";
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, Key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                       nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return 0;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, Key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                       nullptr, text.data(), &size) != ERROR_SUCCESS) {
        return 0;
    }
    int count = 0;
    for (const wchar_t* s = text.c_str(); *s; s += std::wcslen(s) + 1) {
        std::wstring entry(s);
        for (auto& c : entry) {
            c = static_cast<wchar_t>(::towlower(c));
        }
        count += entry.find(L"upgrade.tmp") != std::wstring::npos ? 1 : 0;
    }
    return count;
}

bool inModalLoop(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    constexpr DWORD Modal =
        GUI_INMOVESIZE | GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &info) &&
           (info.flags & Modal) != 0;
}

ULONGLONG utcMsNow() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
}

// When the newest log of the program has the first or the last line with `line`
// after its time stamp, on utcMsNow's clock.
std::optional<ULONGLONG> logLineAt(DWORD pid, const std::string& line, bool last) {
    const std::string log = supportLogOf(pid);
    const std::size_t at = last ? log.rfind(line) : log.find(line);
    const std::size_t start = at == std::string::npos ? at : log.rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    if (at == std::string::npos || at - from != 24) { // 2026-12-18T12:07:09.831Z
        return std::nullopt;
    }
    SYSTEMTIME t{};
    if (std::sscanf(log.c_str() + from, "%4hu-%2hu-%2huT%2hu:%2hu:%2hu.%3huZ", &t.wYear, &t.wMonth,
                    &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds) != 7) {
        return std::nullopt;
    }
    FILETIME f{};
    if (!::SystemTimeToFileTime(&t, &f)) {
        return std::nullopt;
    }
    return ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000;
}

// When the last confirmation box was shown (the line is written just before the box
// appears).
std::optional<ULONGLONG> confirmationShownAt(DWORD pid) {
    std::string line = " box shown: ";
    for (const wchar_t* c = kConfirmText; *c != L'\0'; ++c) {
        line += static_cast<char>(*c); // the text is ASCII
    }
    return logLineAt(pid, line, true);
}

bool programsWindow(HWND w, DWORD pid) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    return w != nullptr && owner == pid;
}

// The whole image file the build embedded, for the planted read-only copy.
fm::Bytes rightImage() {
    if (auto file = readFileBytes(ud::winePathFromUnix(QDX_FIRMWARE_FILE))) {
        return *file;
    }
    return fm::programmedImage();
}

class RandomSequence : public RunTest, public ::testing::WithParamInterface<std::uint32_t> {
  protected:
    void SetUp() override { clearLeftovers(); }

    // --- what was seen, for the judge ---
    struct Seen {
        bool consentGiven = false; // OK pressed by the test in an open confirmation box
        int okAt = 0;              // upgrade packets when it was pressed
        int consentedPackets = 0;
        bool agreed = false; // a session end agreed and not yet taken back
        int agreedAt = 0;
        bool inRun = false;
        int runStart = 0;
        bool resultSeen = false;
        bool forcedEndDuringWriting = false;
        bool toldRemoved = false;
        bool programGone = false;
        std::vector<BoxSeen> boxes;
    };

    void breach(const std::string& promise, const std::string& what) {
        const std::lock_guard<std::mutex> guard(lock_);
        breaches_.push_back(promise + ": " + what);
    }
    void note(const std::string& line) {
        const std::lock_guard<std::mutex> guard(lock_);
        std::printf("  | %s\n", line.c_str());
        std::fflush(stdout);
    }

    bool running() { return program && program->process().running(); }
    int upgradePackets() const { return wireOf(*sim).upgrade; }

    void checkClean(const std::string& when) {
        if (!fileExists(kTemporaryImage)) {
            return;
        }
        if (plan_.plantedImage && readFileBytes(kTemporaryImage) == std::optional(planted_)) {
            return; // the test's own copy, which the program may not delete
        }
        if (pendingDeletions() > pendingBefore_) {
            return;
        }
        breach("clean", "C:\\upgrade.tmp left " + when);
    }

    void closeConsent(int packetsNow) {
        if (seen_.consentGiven) {
            seen_.consentedPackets += packetsNow - seen_.okAt;
            seen_.consentGiven = false;
        }
    }

    void noteAgreementEnd(const std::string& when) {
        if (seen_.agreed) {
            const int now = upgradePackets();
            if (now > seen_.agreedAt) {
                breach("agreement", std::to_string(now - seen_.agreedAt) +
                                        " packets after the session end was agreed, until " + when);
            }
        }
        seen_.agreed = false;
    }

    // Windows ends the process after WM_ENDSESSION(TRUE) if it has not gone itself.
    void afterForcedEnd() {
        if (!program->process().wait(5s)) {
            note("still running 5 s after WM_ENDSESSION(TRUE): ended as Windows would");
            program->process().kill();
        }
        seen_.programGone = true;
        checkClean("after the process ended at the session end");
    }

    std::string sendDevice(WPARAM event, HANDLE handle) {
        const DEV_BROADCAST_HANDLE record = removalRecordOf(handle);
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(window, WM_DEVICECHANGE, event,
                                   reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 10000,
                                   &result)) {
            return "not answered";
        }
        return "answered " + std::to_string(result);
    }

    void typeAhead() {
        const HWND front = ::GetForegroundWindow();
        if (!programsWindow(front, program->pid())) {
            // Keys go to the foreground window, as the user's do.
            EXPECT_TRUE(shell::bringToFront(window));
        }
        shell::pressKey(VK_RETURN);
        shell::pressKey(VK_RETURN);
        lastTypedAt_ = utcMsNow();
    }

    // One event, as Windows or the user gives it; what came back is noted.
    void deliver(const Event& e) {
        const DWORD pid = program->pid();
        std::string answer;
        if (!running()) {
            note("not delivered (the program has ended): " + eventName(e.kind) + " at " +
                 waitName(e));
            return;
        }
        switch (e.kind) {
        case EventKind::queryEndSession:
        case EventKind::queryEndSessionCloseApp: {
            const LPARAM reason =
                e.kind == EventKind::queryEndSession ? ENDSESSION_LOGOFF : ENDSESSION_CLOSEAPP;
            const fm::QueryAnswers a = fm::askToEndSession(pid, reason);
            const bool agreed = a.windows > 0 && a.refused == 0 && a.unanswered == 0;
            if (agreed && !seen_.agreed) {
                seen_.agreed = true;
                seen_.agreedAt = upgradePackets();
            }
            if (a.refused > 0) {
                noteAgreementEnd("the refusal");
            }
            answer = std::to_string(a.windows) + " windows, " + std::to_string(a.refused) +
                     " refused, " + std::to_string(a.unanswered) + " unanswered";
            break;
        }
        case EventKind::endSessionFalse:
        case EventKind::endSessionFalseCloseApp:
            noteAgreementEnd("WM_ENDSESSION(FALSE)");
            fm::sessionGoesOn(pid, e.kind == EventKind::endSessionFalse ? ENDSESSION_LOGOFF
                                                                        : ENDSESSION_CLOSEAPP);
            break;
        case EventKind::endSessionTrue:
        case EventKind::endSessionTrueCloseApp: {
            const Wire w = wireOf(*sim);
            seen_.forcedEndDuringWriting =
                seen_.forcedEndDuringWriting ||
                (seen_.inRun && w.upgrade > seen_.runStart && !seen_.resultSeen);
            fm::endSession(pid, e.kind == EventKind::endSessionTrue ? ENDSESSION_LOGOFF
                                                                    : ENDSESSION_CLOSEAPP);
            checkClean("after WM_ENDSESSION(TRUE) returned");
            answer = "sent at " + std::to_string(w.upgrade) + " upgrade packets";
            afterForcedEnd();
            break;
        }
        case EventKind::removalQuery:
            answer = adaptor_ ? sendDevice(DBT_DEVICEQUERYREMOVE, adaptor_) : "no handle";
            break;
        case EventKind::removalFailed:
            answer = adaptor_ ? sendDevice(DBT_DEVICEQUERYREMOVEFAILED, adaptor_) : "no handle";
            break;
        case EventKind::removalComplete:
            seen_.toldRemoved = adaptor_ != nullptr;
            answer = adaptor_ ? sendDevice(DBT_DEVICEREMOVECOMPLETE, adaptor_) : "no handle";
            break;
        case EventKind::otherRemoval: {
            const HANDLE other = reinterpret_cast<HANDLE>(0x7FF0);
            answer = "query " + sendDevice(DBT_DEVICEQUERYREMOVE, other) + ", complete " +
                     sendDevice(DBT_DEVICEREMOVECOMPLETE, other);
            break;
        }
        case EventKind::deviceChange:
            sim->broadcast();
            break;
        case EventKind::close:
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case EventKind::quit:
            ::PostThreadMessageW(::GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0);
            break;
        case EventKind::sysKeyMenu:
            ::PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
            break;
        case EventKind::sysMove:
            ::PostMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
            break;
        case EventKind::typeAhead:
            typeAhead();
            break;
        case EventKind::answerOk:
        case EventKind::answerCancel:
        case EventKind::closeBox:
            return; // the box's own handling gives them
        }
        note("delivered at " + waitName(e) + " (" + std::to_string(upgradePackets()) +
             " upgrade packets so far): " + eventName(e.kind) +
             (answer.empty() ? "" : " -> " + answer));
    }

    void deliverAt(Wait wait) {
        const std::lock_guard<std::recursive_mutex> guard(delivery_);
        for (std::size_t i = 0; i < plan_.events.size(); ++i) {
            if (!done_[i] && plan_.events[i].wait == wait) {
                done_[i] = true;
                deliver(plan_.events[i]);
            }
        }
    }

    // The events placed at pages, once the traffic log shows the run has reached them.
    void deliverAtPackets() {
        const std::lock_guard<std::recursive_mutex> guard(delivery_);
        const Wire w = wireOf(*sim);
        const int programmed = w.writePages - qdx::test::kTestSessions * 13;
        for (std::size_t i = 0; i < plan_.events.size(); ++i) {
            const Event& e = plan_.events[i];
            const bool reached =
                (e.wait == Wait::testPage && w.writePages >= (e.session - 1) * 13 + e.page) ||
                (e.wait == Wait::erasePage && w.erases >= e.page) ||
                (e.wait == Wait::programPage && programmed >= e.page);
            if (!done_[i] && reached) {
                done_[i] = true;
                deliver(e);
            }
        }
    }

    // A box the run shows: the events placed at it, then its planned answer.
    void atBox(const BoxSeen& box, HWND hwnd) {
        if (box.text == kConfirmText) {
            // Nobody clicked Upgrade: never consent to it.
            note("a confirmation box nobody asked for: Cancel");
            ud::pressCancel(hwnd);
            return;
        }
        if (box.caption == kResourceErrorCaption) {
            deliverAt(Wait::imagePreparation);
            return;
        }
        if (seen_.resultSeen || box.kind == BoxKind::other) {
            return;
        }
        seen_.resultSeen = true;
        const Wire atResult = wireOf(*sim);
        versionQueriesAtResult_ = atResult.versionQueries;
        // Nothing of this run reaches the adaptor after its result but version
        // queries: what comes later belongs to a run nobody consented to here.
        closeConsent(atResult.upgrade);
        deliverAt(Wait::resultBox);
        if (::IsWindow(hwnd)) {
            if (plan_.answerAt(Wait::resultBox) == static_cast<int>(EventKind::closeBox)) {
                ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            } else {
                ud::pressOk(hwnd);
            }
            ud::waitUntil([&] { return !::IsWindow(hwnd) || !running(); }, 5s);
        }
        deliverAt(Wait::imageRemoval);
    }

    void tick() {
        if (!running()) {
            return;
        }
        deliverAtPackets();
        if (seen_.resultSeen && wireOf(*sim).versionQueries > versionQueriesAtResult_) {
            deliverAt(Wait::versionRead);
        }
        if (inModalLoop(window)) {
            // Only the writing must never wait for the user's hand: a menu opened while a
            // box of the run waits for the user, or after the run, holds nothing more.
            const std::wstring phase = controlTextNow(window, qdx::form1::Label5Id);
            const bool writing =
                seen_.inRun && !seen_.resultSeen &&
                (phase == L"Testing..." || phase == L"Erase..." || phase == L"Program...") &&
                ud::findMessageBox(std::nullopt, program->pid()) == nullptr;
            if (!modalSeen_ && writing) {
                modalSeen_ = true;
                breach("bounded", "the writing is held in a modal loop (" + ud::toUtf8(phase) +
                                      ") that only the user's hand ends");
            } else if (!writing) {
                note("a modal loop outside the writing (" + ud::toUtf8(phase) +
                     "): the user's, let go");
            }
            // Let it go, so the seed goes on to its other promises.
            ::SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
            ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
            ::PostMessageW(window, WM_KEYUP, VK_ESCAPE, 0);
        }
    }

    // The confirmation box, or a sign that the run went on without it.
    HWND waitForConfirmation(int endedBefore) {
        HWND found = nullptr;
        ud::waitUntil(
            [&] {
                if (!running() || upgradePackets() > seen_.runStart ||
                    runsEndedIn(program->pid()) > endedBefore) {
                    return true;
                }
                const HWND box = ud::findMessageBox(std::nullopt, program->pid());
                const auto info = box ? readSettledBox(box, false) : std::nullopt;
                if (info && info->text == kConfirmText) {
                    found = box;
                }
                return box != nullptr;
            },
            10s);
        return found;
    }

    void upgradeOnce() {
        const DWORD pid = program->pid();
        const int endedBefore = runsEndedIn(pid);
        seen_.inRun = true;
        seen_.runStart = upgradePackets();
        // Keys typed ahead of the confirmation box: Enter on the focused Upgrade and two
        // more in the same batch, all queued before the box can exist.
        bool typedAhead = false;
        ULONGLONG typedUntil = 0;
        for (std::size_t i = 0; i < plan_.events.size(); ++i) {
            const Event& e = plan_.events[i];
            if (e.wait == Wait::confirmation && e.kind == EventKind::typeAhead && !typedAhead) {
                done_[i] = true;
                typedAhead = true;
                if (!programsWindow(::GetForegroundWindow(), pid)) {
                    EXPECT_TRUE(shell::bringToFront(window));
                }
                ::SendMessageW(window, WM_NEXTDLGCTL,
                               reinterpret_cast<WPARAM>(::GetDlgItem(window, BitBtn3Id)), TRUE);
                note("delivered at the confirmation box: Enter three times in one batch on the "
                     "focused Upgrade (the first presses it, two are typed ahead)");
                EXPECT_TRUE(shell::pressKeyTimes(VK_RETURN, 3));
                typedUntil = utcMsNow();
            }
        }
        if (!typedAhead) {
            ASSERT_TRUE(ud::clickButton(window, BitBtn3Id));
        }
        const HWND box = waitForConfirmation(endedBefore);
        note(box ? "the confirmation box is open" : "no confirmation box was seen open");
        if (box) {
            deliverAt(Wait::confirmation);
        }
        if (box && ::IsWindow(box)) {
            const int answer = plan_.answerAt(Wait::confirmation);
            if (answer == static_cast<int>(EventKind::answerCancel)) {
                ud::pressCancel(box);
            } else if (answer == static_cast<int>(EventKind::closeBox)) {
                ::PostMessageW(box, WM_CLOSE, 0, 0);
            } else {
                seen_.consentGiven = true;
                seen_.okAt = upgradePackets();
                ud::pressOk(box);
            }
            ud::waitUntil([&] { return !::IsWindow(box); }, 5s);
        }
        if (typedAhead && !box) {
            // Each key is stamped as it reaches the system: under load the box can come up
            // before the last of the batch, and that key is then the user's answer to it.
            const std::optional<ULONGLONG> shown = confirmationShownAt(pid);
            if (shown && *shown <= typedUntil) {
                note("the box came up before the batch was all typed: its last keys answered it");
                seen_.consentGiven = true;
                seen_.okAt = seen_.runStart;
            }
        }
        // Events at the closing of the siblings run inside their WM_CLOSE.
        RunHooks hooks;
        hooks.tick = [this] { tick(); };
        hooks.onBox = [this](const BoxSeen& b, HWND h) { atBox(b, h); };
        hooks.endedByLogAlone = true;
        RunOutcome outcome;
        const auto limit = 40s + (plan_.behaviour == Behaviour::stopAnswering ? 10s : 0s) +
                           std::chrono::milliseconds(plan_.replyDelayMs * 200);
        followRun(window, *program, outcome, hooks, endedBefore, limit);
        seen_.boxes.insert(seen_.boxes.end(), outcome.boxes.begin(), outcome.boxes.end());
        if (!outcome.ended && running()) {
            breach("bounded",
                   "the run did not end within " + std::to_string(limit.count() / 1000) + " s");
        }
        // Events whose wait came without the test seeing it (a quick version read).
        if (running() && seen_.resultSeen) {
            deliverAt(Wait::versionRead);
        }
        closeConsent(upgradePackets());
        settleAfterRun();
        seen_.inRun = false;
        checkClean(running() ? "after the run ended" : "after the program ended");
    }

    // Keys typed ahead may start another run: follow it, answering any confirmation
    // with Cancel, until the window is idle and the traffic still.
    void settleAfterRun() {
        const auto end = std::chrono::steady_clock::now() + 30s;
        int still = 0;
        int last = upgradePackets();
        while (running() && std::chrono::steady_clock::now() < end && still < 3) {
            if (const HWND box = ud::findMessageBox(std::nullopt, program->pid())) {
                if (const auto info = readSettledBox(box, false)) {
                    BoxSeen b;
                    b.text = info->text;
                    b.caption = info->caption;
                    b.kind = info->text == kSuccessText                 ? BoxKind::success
                             : info->text.rfind(kFailurePrefix, 0) == 0 ? BoxKind::failure
                                                                        : BoxKind::other;
                    note("a box after the run: " + ud::toUtf8(info->text));
                    if (info->text == kConfirmText) {
                        ud::pressCancel(box);
                    } else {
                        seen_.boxes.push_back(b);
                        ud::pressOk(box);
                    }
                    ud::waitUntil([&] { return !::IsWindow(box); }, 5s);
                }
                still = 0;
                continue;
            }
            const int now = upgradePackets();
            still = now == last && answersNull(window, 2000) ? still + 1 : 0;
            last = now;
            ::Sleep(100);
        }
    }

    void judge(const std::optional<fm::Bytes>& flash, const qdx::test::TrafficFacts& facts,
               int totalUpgrade, DWORD pid) {
        int unconsented = totalUpgrade - seen_.consentedPackets;
        // Keys typed once the first run had ended (its last log line comes after Upgrade
        // is back) reach Upgrade as the user's: the run they start is theirs.
        const std::optional<ULONGLONG> firstEnded =
            lastTypedAt_ != 0 ? logLineAt(pid, std::string(" ") + kRunEndedLine, false)
                              : std::nullopt;
        if (unconsented > 0 && firstEnded && *firstEnded <= lastTypedAt_) {
            note("keys typed after the first run had ended started the next: the user's");
            unconsented = 0;
        }
        if (unconsented > 0) {
            breach("consent", std::to_string(unconsented) +
                                  " packets reached the adaptor without OK pressed in the "
                                  "confirmation box after it appeared");
        }
        int successes = 0;
        int failures = 0;
        for (const auto& b : seen_.boxes) {
            successes += b.kind == BoxKind::success ? 1 : 0;
            failures += b.kind == BoxKind::failure ? 1 : 0;
        }
        const std::string flashState = fm::flashClass(flash);
        if (flashState != "untouched" && flashState != "image" && failures == 0 &&
            !seen_.forcedEndDuringWriting) {
            breach("whole", "the flash is " + flashState + " and no failure box said so");
        }
        if (successes > 0 && !facts.wholeImageAcknowledged) {
            breach("truth", "a success box without every page acknowledged");
        }
        const bool behaved = !facts.faultFired && !seen_.toldRemoved;
        if (failures > 0 && behaved) {
            breach("truth", "a failure box while the adaptor behaved");
        }
        note("judged: flash " + flashState + ", " + std::to_string(totalUpgrade) +
             " upgrade packets (" + std::to_string(seen_.consentedPackets) + " consented), " +
             std::to_string(successes) + " success and " + std::to_string(failures) +
             " failure boxes, fault " + (facts.faultFired ? "fired" : "not fired"));
    }

    Plan plan_;
    std::vector<bool> done_;
    Seen seen_;
    fm::Bytes planted_;
    int pendingBefore_ = 0;
    int versionQueriesAtResult_ = 0;
    HANDLE adaptor_ = nullptr;
    bool modalSeen_ = false;
    ULONGLONG lastTypedAt_ = 0; // when keys were last typed, on utcMsNow's clock
    std::mutex lock_;           // the printed lines and the breaches
    // One event at a time: a sibling's thread delivers the events at its closing.
    std::recursive_mutex delivery_;
    std::vector<std::string> breaches_;
};

TEST_P(RandomSequence, KeepsEveryPromise) {
    plan_ = makePlan(GetParam());
    done_.assign(plan_.events.size(), false);
    std::printf("[ SEED %u ] commit under test %s; replay: QDX_RANDOM_SEED=%u\n", plan_.seed,
                QDX_COMMIT_UNDER_TEST, plan_.seed);
    for (const auto& line : plan_.lines()) {
        std::printf("  %s\n", line.c_str());
    }
    std::fflush(stdout);

    pendingBefore_ = pendingDeletions();
    if (plan_.plantedImage) {
        planted_ = rightImage();
        ASSERT_TRUE(plantTemporaryImage(planted_, FILE_ATTRIBUTE_READONLY));
    }
    SimulatorOptions options;
    options.name = L"rnd-" + std::to_wstring(plan_.seed);
    options.flashIn = fm::oldFlashFile(L"rnd-old-flash.bin");
    options.replyDelayMs = plan_.replyDelayMs;
    if (!plan_.faultOption().empty()) {
        options.faults.push_back(plan_.faultOption());
    }
    // Siblings that run the events placed at their closing inside their WM_CLOSE.
    std::vector<std::unique_ptr<SiblingWindow>> siblings;
    for (int i = 0; i < plan_.siblings; ++i) {
        std::function<void()> onClose;
        if (i == 0) {
            onClose = [this] { deliverAt(Wait::siblingsClosing); };
        }
        siblings.push_back(std::make_unique<SiblingWindow>(kSiblingTitles[i], SiblingAnswer::closes,
                                                           onClose, 20 + 220 * i));
    }
    ASSERT_NO_FATAL_FAILURE(startProgram(options));
    adaptor_ = findAdaptorHandle(program->process().handle(), sim->pid());
    EXPECT_NE(adaptor_, nullptr) << "the program's adaptor handle was not found";
    EXPECT_TRUE(shell::bringToFront(window));

    deliverAt(Wait::idle);
    if (running()) {
        if (enabled(BitBtn3Id)) {
            ASSERT_NO_FATAL_FAILURE(upgradeOnce());
        } else {
            note("Upgrade is off: no run");
        }
    }
    for (std::size_t i = 0; i < plan_.events.size(); ++i) {
        if (!done_[i]) {
            note("never reached: " + eventName(plan_.events[i].kind) + " at " +
                 waitName(plan_.events[i]));
        }
    }

    // The end: the program closed as a user would (it must end), then the adaptor.
    if (running()) {
        if (inModalLoop(window)) {
            ::SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
        }
        RunOutcome closing;
        closeProgram(window, *program, closing, 20s);
        if (closing.exitCode != std::optional<DWORD>(0)) {
            breach("bounded", "the program did not end when its window was closed");
        }
    }
    noteAgreementEnd("the program ended");
    checkClean("after the program ended");
    const DWORD pid = program ? program->pid() : 0;
    program.reset();
    sim->stop();
    const auto flash = sim->flashOut();
    std::vector<qdx::test::LogEntry> log;
    if (const auto text = readFileBytes(sim->logPath())) {
        log = qdx::test::parseLog(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    }
    const auto facts = qdx::test::analyseTraffic(log, fm::programmedImage());
    judge(flash, facts, facts.upgradePackets, pid);
    siblings.clear();

    std::string broken;
    for (const auto& b : breaches_) {
        broken += "\n    " + b;
        std::printf("  BROKEN %s\n", b.c_str());
    }
    EXPECT_TRUE(breaches_.empty())
        << "seed " << plan_.seed << " (replay: QDX_RANDOM_SEED=" << plan_.seed
        << ") broke:" << broken;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence, ::testing::ValuesIn(seedsToRun()),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The default seeds reach every kind of wait, event and adaptor behaviour.
class RandomSeedList : public RunTest {};

TEST_F(RandomSeedList, CoverEveryKind) {
    const Coverage coverage = coverageOf(DefaultSeeds);
    std::printf("coverage of the %zu default seeds:\n", DefaultSeeds.size());
    for (const auto& line : coverage.lines()) {
        std::printf("  %s\n", line.c_str());
    }
    for (const auto& missing : coverage.missing()) {
        ADD_FAILURE() << "no default seed reaches " << missing;
    }
    // A seed replays its plan.
    EXPECT_EQ(makePlan(DefaultSeeds[0]).lines(), makePlan(DefaultSeeds[0]).lines());
}

} // namespace
} // namespace qdx::e2e::random
