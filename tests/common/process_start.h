#pragma once

#include <windows.h>

namespace qdx::test {

// Under Wine a new process now and then dies while Wine is still setting it up,
// before any of its own code runs, and CreateProcess fails with ERROR_INTERNAL_ERROR.
// That is the test platform failing, not the program under test: try again.
template <typename Start> bool startProcessRetrying(Start&& start) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (start()) {
            return true;
        }
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts) {
            return false;
        }
        ::Sleep(250);
    }
}

} // namespace qdx::test
