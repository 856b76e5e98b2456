#pragma once
// What the support log says of a run: the lines support reads to follow it.
#include "run_model.h"
#include "support_log.h"

#include <string>
#include <vector>

namespace qdx {

// The sibling applications closed, and those still open after they were asked to.
void logSiblings(LogSink& log, const std::vector<std::string>& closed,
                 const std::vector<std::string>& stillOpen);
// The temporary image: written (the run's own) or not, then checked or not.
void logImagePrepared(LogSink& log, bool written, unsigned error);
void logImageVerified(LogSink& log, bool verified);
// After this run's image was dealt with: gone, or marked for deletion at restart.
void logImageRemoval(LogSink& log, bool stillThere);

// A Windows event the run answered, and the answer.
void logEvent(LogSink& log, RunEvent event, const RunAnswer& answer);
// Why the run stopped before its first packet; nothing when it goes on.
void logStop(LogSink& log, RunStop stop);
// The run has ended: its boxes closed, its image file dealt with, the window showing
// what it left. The last line of every run.
void logRunEnded(LogSink& log, RunResult result);

void logExit(LogSink& log, unsigned code);

} // namespace qdx
