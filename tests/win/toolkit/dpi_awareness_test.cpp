// The process's dpi awareness: which of user32's calls are made, in which order,
// as Windows answers them. Stand-ins answer as each Windows version would; Wine
// accepts none of the contexts and already counts every process as aware.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "dpi.h"

namespace qdx::vcl::test {
namespace {

struct AwarenessRow {
    const char* name;
    bool hasSetContext; // user32 exports SetProcessDpiAwarenessContext
    bool acceptsV2;     // Windows 10 1703 and later
    bool acceptsV1;     // Windows 10 1607 and later
    DWORD errorAfterV2; // GetLastError after a refused v2
    const char* calls;  // what the declaration asked, in order
};

std::ostream& operator<<(std::ostream& out, const AwarenessRow& row) {
    return out << row.name;
}

// The stand-ins' script and record; one declaration at a time.
const AwarenessRow* row = nullptr;
std::string calls;

class StandInCalls final : public DpiAwarenessCalls {
  public:
    std::optional<BOOL> setContext(HANDLE context) override {
        if (!row->hasSetContext) {
            return std::nullopt;
        }
        if (context == PerMonitorAwareV2Context) {
            calls += "v2 ";
            return row->acceptsV2;
        }
        if (context == PerMonitorAwareContext) {
            calls += "v1 ";
            return row->acceptsV1;
        }
        calls += "other ";
        return FALSE;
    }
    BOOL setAware() override {
        calls += "system ";
        return TRUE;
    }
    DWORD lastError() override { return row->errorAfterV2; }
};

class DpiAwarenessTest : public ::testing::TestWithParam<AwarenessRow> {};

TEST_P(DpiAwarenessTest, AsksForTheBestAwarenessTheSystemHas) {
    row = &GetParam();
    calls.clear();
    StandInCalls standIn;
    declareDpiAwareness(standIn);
    EXPECT_EQ(calls, row->calls);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DpiAwarenessTest,
    ::testing::Values(
        AwarenessRow{"Windows10_1703", true, true, true, 0, "v2 "},
        AwarenessRow{"Windows10_1607", true, false, true, ERROR_INVALID_PARAMETER, "v2 v1 "},
        AwarenessRow{"DeclaredAlready", true, false, false, ERROR_ACCESS_DENIED, "v2 "},
        AwarenessRow{"RefusesEveryContext", true, false, false, ERROR_INVALID_PARAMETER,
                     "v2 v1 system "},
        AwarenessRow{"Windows8", false, false, false, 0, "system "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qdx::vcl::test
