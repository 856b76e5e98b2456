/*
 * Checks the runtime's argument count and pointers before copying the first argument.
 */
#include "command_line.h"

#include <cstdlib>

namespace qdx::app {

std::string firstCommandLineArgument() {
    if (__argc > 1 && __argv != nullptr && __argv[1] != nullptr) {
        return __argv[1];
    }
    return {};
}

} // namespace qdx::app
