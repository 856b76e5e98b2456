#pragma once
// What the program writes to the support log about itself and the adaptor; a run's
// own lines are in run_log.h.
#include <windows.h>

#include <optional>
#include <string>

#include "adaptor_link.h"
#include "support_log.h"

namespace qdx::app {

// The program's version, the image it carries, Windows and how the process runs.
void logStart(qdx::LogSink& log);

// A search for the adaptor: the device path opened, or why none was.
void logSearch(qdx::LogSink& log, const qdx::win::AdaptorSearch& search);
// The open handle closed, and why.
void logClose(qdx::LogSink& log, const char* why);
void logVersion(qdx::LogSink& log, const std::optional<std::string>& version);

} // namespace qdx::app
