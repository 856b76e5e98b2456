#pragma once
#include <string>

// The first argument after the program name, as the runtime split the command
// line; empty when there is none.
std::string FirstCommandLineArgument();
