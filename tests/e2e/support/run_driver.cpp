/*
 * Plays a user at the program's windows and records what was seen in one RunOutcome. runUpgrade
 * answers the confirmation and hands over to followRun, a polling loop that answers each later box
 * and decides when the run is over; closeProgram then adds the exit code to the same outcome.
 * Where the program keeps a support log, the number of ended runs must be taken before the run
 * starts, because followRun waits for it to rise. The remaining functions read the window and put
 * boxes into words for test messages.
 */
#include "run_driver.h"

#include <array>

#include "form1_ids.h"
#include "support_logs.h"
#include "wire_bytes.h"

namespace qdx::e2e {

namespace ud = uidrive;
using namespace std::chrono_literals;

namespace {

// The success text must match as a whole, while the other two are matched by their beginning,
// since a phase and a reason follow: "Upgrade failed while erasing" and whatever comes after it is
// a failure. Text that fits none, such as a request to close a sibling window, becomes `other`,
// which by default does not end a run.
BoxKind classify(const std::wstring& text) {
    if (text == kSuccessText) {
        return BoxKind::success;
    }
    if (text.rfind(kFailurePrefix, 0) == 0) {
        return BoxKind::failure;
    }
    if (text.rfind(kNotPreparedPrefix, 0) == 0) {
        return BoxKind::notPrepared;
    }
    return BoxKind::other;
}

bool isTerminal(BoxKind kind) {
    return kind != BoxKind::other;
}

} // namespace

int RunOutcome::count(BoxKind kind) const {
    int n = 0;
    for (const auto& box : boxes) {
        n += box.kind == kind ? 1 : 0;
    }
    return n;
}

const BoxSeen* RunOutcome::first(BoxKind kind) const {
    for (const auto& box : boxes) {
        if (box.kind == kind) {
            return &box;
        }
    }
    return nullptr;
}

HWND waitForConnectedWindow(Program& program, milliseconds timeout) {
    // The same timeout is handed to three waits in turn, so with the default of 20 s the whole
    // call can take about 60 s.
    HWND form = program.mainWindow(timeout);
    if (!form) {
        return nullptr;
    }
    const bool versionShown = ud::waitUntil(
        [&] {
            const auto label = ud::readControl(form, qdx::form1::Label14Id);
            return label && !label->text.empty();
        },
        timeout);
    if (!versionShown) {
        return nullptr;
    }
    // Shown before its thread reaches the message loop: a thread that read no message
    // for 5 s fails every SMTO_ABORTIFHUNG send at once (slow starts under load or
    // emulation), so the window counts as connected once it answers.
    const bool answers = ud::waitUntil([&] { return answersNull(form, 1000); }, timeout);
    return answers ? form : nullptr;
}

std::wstring controlTextNow(HWND form, int id) {
    // Text beyond 511 characters is cut, and a control that does not exist gives an empty string,
    // just like one without text.
    std::array<wchar_t, 512> buffer{};
    const int n = ::InternalGetWindowText(::GetDlgItem(form, id), buffer.data(),
                                          static_cast<int>(buffer.size()));
    return std::wstring(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

WindowState readWindow(HWND form) {
    WindowState state;
    const auto image = ud::readControl(form, qdx::form1::Image1Id);
    const auto button = ud::readControl(form, qdx::form1::BitBtn3Id);
    const auto label5 = ud::readControl(form, qdx::form1::Label5Id);
    const auto label14 = ud::readControl(form, qdx::form1::Label14Id);
    // All four controls or none: when one cannot be read, `read` stays false and the other fields
    // keep their defaults, so callers must look at `read` first.
    if (!image || !button || !label5 || !label14) {
        return state;
    }
    state.read = true;
    state.imageVisible = image->visible;
    state.buttonEnabled = button->enabled;
    state.label5 = label5->text;
    state.label14 = label14->text;
    return state;
}

std::string describeBoxes(const RunOutcome& outcome) {
    std::string text;
    for (const auto& box : outcome.boxes) {
        // Boxes are joined in the order they came: a sibling that did not close, followed by a
        // success, reads "still open+success".
        text += text.empty() ? "" : "+";
        switch (box.kind) {
        case BoxKind::success:
            text += "success";
            break;
        case BoxKind::failure:
            text += box.text.find(L"not changed") != std::wstring::npos ? "failed/not changed"
                                                                        : "failed/incomplete";
            break;
        case BoxKind::notPrepared:
            text += "not prepared";
            break;
        case BoxKind::other:
            text +=
                box.text.find(L"did not close") != std::wstring::npos ? "still open" : "other box";
            break;
        }
    }
    return text.empty() ? "no box" : text;
}

void runUpgrade(HWND form, Program& program, RunOutcome& outcome, const RunHooks& hooks,
                milliseconds timeout) {
    const DWORD pid = program.pid();
    // The program's own word that a run has ended, where it keeps a log: between its
    // last box and that line it still answers while it waits for the image file to be
    // let go and reads the version again.
    const bool logged = !supportLogOf(pid).empty();
    // Counted before the click or the OK; taken later, a quick run's own line could already be
    // included and followRun would wait for one more.
    const int endedBefore = logged ? runsEndedIn(pid) : 0;
    HWND confirm = hooks.confirm;
    if (!confirm) {
        if (!ud::clickButton(form, qdx::form1::BitBtn3Id)) {
            return;
        }
        confirm = ud::waitForMessageBox(10s, std::nullopt, pid);
    }
    const auto confirmInfo = confirm ? readSettledBox(confirm, false) : std::nullopt;
    // An unexpected box is left open and unanswered, and `confirmed` stays false, which tells the
    // caller that no run was started here.
    if (!confirmInfo || confirmInfo->text != kConfirmText) {
        return;
    }
    ud::pressOk(confirm);
    // followRun takes any message box of the program as part of the run, so the confirmation has
    // to be gone first or it would be recorded as well.
    ud::waitUntil([&] { return !::IsWindow(confirm); }, 5s);
    outcome.confirmed = true;
    followRun(form, program, outcome, hooks, endedBefore, timeout);
}

void followRun(HWND form, Program& program, RunOutcome& outcome, const RunHooks& hooks,
               int endedBefore, milliseconds timeout) {
    const DWORD pid = program.pid();
    const bool logged = !supportLogOf(pid).empty();
    // A hook replaces the default judgement altogether, so a success or failure box no longer ends
    // the run unless the hook says so.
    const auto isLast = [&](const BoxSeen& box) {
        return hooks.isLast ? hooks.isLast(box) : isTerminal(box.kind);
    };
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool lastSeen = false;
    // When the time runs out, the loop simply stops: `ended` stays false and the boxes seen so far
    // are kept.
    while (std::chrono::steady_clock::now() < end) {
        // Checked first in each pass, because a program that has exited can neither show a box nor
        // answer. Both flags are set, so returnedToLoop() is false, and `endedAt` keeps its
        // default.
        if (!program.process().running()) {
            outcome.ended = true;
            outcome.exitedDuringRun = true;
            break;
        }
        if (hooks.tick) {
            hooks.tick();
        }
        if (HWND box = ud::findMessageBox(std::nullopt, pid)) {
            BoxSeen seen;
            seen.at = std::chrono::steady_clock::now();
            const auto info = readSettledBox(box, true);
            // A box that cannot be read is still answered and recorded, as `other` with empty
            // texts, but it reaches neither onBox nor isLast and so cannot end the run.
            if (info) {
                seen.kind = classify(info->text);
                seen.caption = info->caption;
                seen.text = info->text;
                seen.icon = info->icon;
                seen.buttons = info->buttons;
                seen.owned = info->owner != nullptr;
                seen.temporaryFileExisted = fileExists(kTemporaryImage);
                if (hooks.onBox) {
                    hooks.onBox(seen, box);
                }
            }
            ud::pressOk(box);
            // Waits until the box is closed or hidden, so that the next pass does not find the
            // same one and record it twice.
            ud::waitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 5s);
            seen.gone = std::chrono::steady_clock::now();
            // Once set, this stays set: a box that follows the last one is still answered and
            // recorded, and the run ends only after it.
            lastSeen = lastSeen || (info && isLast(seen));
            outcome.boxes.push_back(seen);
            continue;
        }
        // Answered by the message loop once the procedure has returned. A box opened
        // meanwhile is there by the time the window has answered a second message.
        const bool over =
            lastSeen || (hooks.endedByLogAlone && logged && runsEndedIn(pid) > endedBefore);
        // With a log, even a last box is not enough: if two runs had ended before, the count must
        // reach three. The time is taken after the first answer, so the second check does not
        // lengthen the measured run.
        if (over && answersNull(form, 200) && !ud::findMessageBox(std::nullopt, pid)) {
            const auto answeredAt = std::chrono::steady_clock::now();
            if (answersNull(form, 200) && !ud::findMessageBox(std::nullopt, pid) &&
                (!logged || runsEndedIn(pid) > endedBefore)) {
                outcome.ended = true;
                outcome.endedAt = answeredAt;
                break;
            }
        }
        ::Sleep(2);
    }
    // The window is read only after a run that ended and while it still exists; otherwise
    // `window.read` stays false.
    if (outcome.ended && ::IsWindow(form)) {
        outcome.window = readWindow(form);
    }
    outcome.temporaryFileAfter = fileExists(kTemporaryImage);
}

int sessionPacketsSent(const Simulator& simulator) {
    const std::vector<std::uint8_t> query = qdx::test::versionQueryPacket();
    int count = 0;
    for (const auto& line : simulator.trafficLines()) {
        // Compares whole packets, so each host write equal to the version query is skipped
        // wherever it stands: three host lines with one query among them count as 2.
        count += line.direction == '>' && line.bytes != query ? 1 : 0;
    }
    return count;
}

bool closeProgram(HWND form, Program& program, RunOutcome& outcome, milliseconds timeout) {
    bool posted = false;
    if (program.process().running()) {
        // Asked before WM_CLOSE, since afterwards the window may be gone. If the program has
        // already exited, nothing is posted and the result is false, but its exit code is still
        // collected.
        outcome.answeredNull = answersNull(form, 5000);
        posted = ::PostMessageW(form, WM_CLOSE, 0, 0) != FALSE;
    }
    outcome.exitCode = program.wait(timeout);
    // A killed program leaves `exitCode` empty, which sets it apart from one that ended by itself.
    if (!outcome.exitCode) {
        program.process().kill();
    }
    return posted;
}

// Names each difference by what was seen, not by what was wanted: an owned box captioned "Error",
// judged against a plain one, gives `captioned "Error", owned`.
std::string boxFault(const BoxLooks& seen, const BoxLooks& wanted) {
    std::string fault;
    const auto add = [&](const std::string& what) { fault += (fault.empty() ? "" : ", ") + what; };
    if (seen.caption != wanted.caption) {
        add(seen.caption.empty()
                ? std::string("without a caption")
                : "captioned \"" + uidrive::toUtf8(std::wstring(seen.caption)) + "\"");
    }
    if (seen.owned != wanted.owned) {
        add(seen.owned ? "owned" : "without an owner");
    }
    if (seen.icon != wanted.icon) {
        add("icon " + std::string(uidrive::iconKindName(seen.icon)));
    }
    if (seen.buttons != wanted.buttons) {
        add("other buttons");
    }
    return fault;
}

std::string plainBoxFault(std::wstring_view caption, bool owned, uidrive::IconKind icon,
                          const std::vector<int>& buttons, uidrive::IconKind wantIcon,
                          const std::vector<int>& wantButtons) {
    return boxFault({caption, owned, icon, buttons}, {L"", false, wantIcon, wantButtons});
}

std::string plainBoxFault(const BoxSeen& box, uidrive::IconKind wantIcon,
                          const std::vector<int>& wantButtons) {
    return plainBoxFault(box.caption, box.owned, box.icon, box.buttons, wantIcon, wantButtons);
}

} // namespace qdx::e2e
