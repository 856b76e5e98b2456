/*
 * Turns what happened in a run into lines of the support log. Each function builds its text from
 * its arguments and hands it to the caller's LogSink at once, keeping no state, so the lines stand
 * in the order of the calls.
 */
#include "run_log.h"

#include "texts.h"

namespace qdx {

void logSiblings(LogSink& log, const std::vector<std::string>& closed,
                 const std::vector<std::string>& stillOpen) {
    // Having no siblings gets a line of its own; otherwise two empty lists would leave no trace in
    // the log.
    if (closed.empty() && stillOpen.empty()) {
        log.writeLine("sibling applications: none open");
    }
    for (const std::string& title : closed) {
        log.writeLine("sibling application closed: " + title);
    }
    for (const std::string& title : stillOpen) {
        log.writeLine("sibling application left open: " + title);
    }
}

// The error number reaches the log only when written is false.
void logImagePrepared(LogSink& log, bool written, unsigned error) {
    log.writeLine(written ? std::string("image file written: ") + TemporaryImagePath
                          : std::string("image file not written, not this run's (error ") +
                                std::to_string(error) + ")");
}

void logImageVerified(LogSink& log, bool verified) {
    log.writeLine(verified ? "image file read back and verified"
                           : "image file could not be read back or does not match");
}

void logImageRemoval(LogSink& log, bool stillThere) {
    log.writeLine(stillThere ? "image file held by another program: marked for deletion at restart"
                             : "image file deleted");
}

// A session-end query during the writing, refused by answerFor, reads "event: query end session,
// answered refuse, none".
void logEvent(LogSink& log, RunEvent event, const RunAnswer& answer) {
    log.writeLine(std::string("event: ") + eventName(event) + ", answered " +
                  (answer.agree ? "agree" : "refuse") + ", " + actionName(answer.action));
}

void logStop(LogSink& log, RunStop stop) {
    const char* why = nullptr;
    // Each stop but none must set why here: it is appended to a std::string below, which may not
    // be given a null pointer. A new RunStop value needs its own case.
    switch (stop) {
    case RunStop::none:
        return;
    case RunStop::closeAsked:
        why = "a close was asked";
        break;
    case RunStop::logOffAgreed:
        why = "the session end was agreed";
        break;
    case RunStop::removalGranted:
        why = "Windows was granted the adaptor";
        break;
    case RunStop::noAdaptor:
        why = "the adaptor is not open";
        break;
    }
    log.writeLine(std::string("run stopped before the writing: ") + why);
}

void logRunEnded(LogSink& log, RunResult result) {
    log.writeLine(std::string("run ended: ") + resultName(result));
}

void logExit(LogSink& log, unsigned code) {
    log.writeLine("exit code " + std::to_string(code));
}

} // namespace qdx
