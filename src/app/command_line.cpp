#include "command_line.h"

#include <cstdlib>

std::string FirstCommandLineArgument() {
    if (__argc > 1 && __argv != nullptr && __argv[1] != nullptr) {
        return __argv[1];
    }
    return {};
}
