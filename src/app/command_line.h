#pragma once
#include <string>

namespace qdx::app {

// The first argument after the program name, as the runtime split the command
// line; empty when there is none.
std::string firstCommandLineArgument();

} // namespace qdx::app
