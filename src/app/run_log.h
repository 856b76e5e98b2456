#pragma once
// What the program writes to the support log about itself, the adaptor and a run.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "adaptor_link.h"
#include "run_model.h"
#include "support_log.h"

namespace qdx::app {

// The program's version, the image it carries, Windows and how the process runs.
void logStart(qdx::LogSink& log);

// A search for the adaptor: the device path opened, or why none was.
void logSearch(qdx::LogSink& log, const qdx::win::AdaptorSearch& search);
// The open handle closed, and why.
void logClose(qdx::LogSink& log, const char* why);
void logVersion(qdx::LogSink& log, const std::optional<std::string>& version);

// The sibling applications closed, and those still open after they were asked to.
void logSiblings(qdx::LogSink& log, const std::vector<std::string>& closed,
                 const std::vector<std::string>& stillOpen);
// The temporary image: written (the run's own) or not, then checked or not.
void logImagePrepared(qdx::LogSink& log, bool written, DWORD error);
void logImageVerified(qdx::LogSink& log, bool verified);
// After this run's image was deleted: gone, or marked for deletion at restart.
void logImageRemoval(qdx::LogSink& log);

// A Windows event the run answered, and the answer.
void logEvent(qdx::LogSink& log, qdx::RunEvent event, const qdx::RunAnswer& answer);

// Why the run stopped before its first packet; nothing when it goes on.
void logStop(qdx::LogSink& log, qdx::RunStop stop);
// The run has ended: its boxes closed, its image file dealt with, the window showing
// what it left. The last line of every run.
void logRunEnded(qdx::LogSink& log, qdx::RunResult result);

void logExit(qdx::LogSink& log, UINT code);

} // namespace qdx::app
