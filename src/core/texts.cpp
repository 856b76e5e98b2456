/*
 * Composes the messages that depend on how a run went. describeFailure joins the parts of the
 * failure box: where the exchanges stopped, what went wrong, what state the firmware is in and,
 * for a lost adaptor, what to do next. The wording of what went wrong comes from one of two
 * helpers, chosen by whether the transfer timed out.
 */
#include "texts.h"

#include "port.h"
#include "protocol.h"
#include "upgrade_sequence.h"

namespace qdx {
namespace {

const char* phaseName(UpgradePhase phase) {
    switch (phase) {
    case UpgradePhase::testing:
        return "testing the link";
    case UpgradePhase::erasing:
        return "erasing";
    case UpgradePhase::programming:
        return "programming";
    case UpgradePhase::closing:
        return "closing the programming session";
    }
    return "?";
}

// A transfer cancelled at its limit: the adaptor stopped answering.
std::string describeSilence(const UpgradeFailure& f) {
    std::string what = "the adaptor stopped answering (" + transferLimitText() + " to the ";
    // Page data fails under cmdWritePage, so without this branch it would read as the command
    // packet. A missing reply is named by its command.
    if (f.step == ExchangeStep::pageData) {
        what += "page data";
    } else {
        what += commandName(f.command);
        what += " command";
    }
    return what + ")";
}

std::string describeShortTransfer(const UpgradeFailure& f) {
    std::string what;
    switch (f.step) {
    case ExchangeStep::command:
        what = "the adaptor did not take the ";
        what += commandName(f.command);
        what += " command";
        break;
    case ExchangeStep::pageData:
        what = "the adaptor did not take the page data";
        break;
    case ExchangeStep::reply:
        what = "the adaptor's reply to ";
        what += commandName(f.command);
        what += " did not arrive whole";
        break;
    }
    // What the call reported, also when it failed part way: a driver that failed
    // after moving some bytes says so.
    what += " (" + std::to_string(f.io.moved) + " of " + std::to_string(f.expected) + " bytes";
    // A call that reported success but moved too little shows only the byte counts.
    if (!f.io.ok) {
        what += ", the transfer failed";
    }
    what += ")";
    return what;
}

} // namespace

std::string transferLimitText() {
    // Whole seconds: the division drops any remainder, so 5500 ms would also read as 5 s.
    return "no answer within " + std::to_string(TransferLimitMs / 1000) + " s";
}

// Needs at least one title, or the sentence names no window; the run checks this before it
// refuses.
std::string siblingsStillOpenText(const std::vector<std::string>& titles) {
    std::string names;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) {
            // Three titles read "A", "B" and "C": the last gap gets the "and".
            names += i + 1 == titles.size() ? " and " : ", ";
        }
        names += "\"" + titles[i] + "\"";
    }
    const bool one = titles.size() == 1;
    return std::string(one ? "The window " : "The windows ") + names + " did not close. Close " +
           (one ? "it" : "them") + " and try again.\r\n\r\n" + NothingSentText;
}

std::string pageText(int page) {
    return "page " + std::to_string(page + 1) + " of " + std::to_string(FirmwarePageCount);
}

std::string describeFailure(const UpgradeFailure& f) {
    const std::string what = f.io.timedOut ? describeSilence(f) : describeShortTransfer(f);

    std::string where = phaseName(f.phase);
    // Sessions count from 1 and only the test passes set one; 0 means there is none to name.
    if (f.session > 0) {
        where += ", session " + std::to_string(f.session) + " of " + std::to_string(TestPassCount);
    }
    // Page 0 is a real page; the commands that begin and end a session carry -1.
    if (f.page >= 0) {
        where += ", " + pageText(f.page);
    }

    std::string text = "Upgrade failed while " + where + ": " + what + ".\r\n\r\n";
    // Noted before the packet is sent, so a command marked as touching the firmware counts even
    // when none of its bytes moved.
    if (f.firmwareTouched) {
        text += FirmwareIncompleteText;
    } else {
        text += FirmwareUnchangedText;
    }
    if (f.io.lost) {
        text += "\r\n\r\n";
        text += AdaptorLostText;
    }
    return text;
}

} // namespace qdx
