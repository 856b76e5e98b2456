#pragma once
// What every parameterised row of the fault matrix shares: a fresh simulator and
// program per row, the row's printed figures, the judgement of the window and the
// boxes against the adaptor's real state, and the list of what went wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "matrix_table.h"
#include "run_fixture.h"
#include "traffic_facts.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The program's limit for one transfer, and what the window may take beyond it.
inline constexpr milliseconds Limit{5000};
inline constexpr milliseconds Slack{3000};

inline constexpr wchar_t AdaptorVersion[] = L"V300R"; // what --version 2C81 reads as
inline constexpr wchar_t UnknownVersion[] = L"V?";

std::string secondsText(Clock::duration d);

// A row's name as a file name: every character but letters and digits a '-'.
std::string fileName(const std::string& name);

// Events of the simulator's log ("opened 2", ...) that start with `prefix`.
int countEvents(const std::vector<qdx::test::LogEntry>& log, std::string_view prefix);
// Version queries the adaptor received.
int versionQueries(const std::vector<qdx::test::LogEntry>& log);

// The run fixture with the row's figures and judgement on top.
class RowTest : public qdx::e2e::RunTest {
  protected:
    // A fresh start for the row `name`; its figures go to the section `section`.
    void beginRow(const std::string& name, const std::string& section);

    // Closed as a user would close it, or killed when its window never came.
    void endProgram(HWND form, qdx::e2e::Program& program);
    void require(bool condition, const std::string& what);
    // After the program has gone: stops the simulator, reads its traffic and flash,
    // and fills the shared columns.
    void settle(qdx::e2e::Simulator& simulator);
    // The window against the adaptor's real state: present shows `version`, which
    // is "V?" when the adaptor is there but never answered the query.
    void judgeWindow(bool adaptorPresent, const wchar_t* version = AdaptorVersion);
    void judgeEnd(bool inTime);
    void describeBoxes() { figures.observed = qdx::e2e::describeBoxes(watch); }
    // A plain box: no owner, empty caption, with `icon`.
    void requirePlainBox(const qdx::e2e::BoxSeen* box, qdx::uidrive::IconKind icon,
                         const std::string& what);
    // The row's positive control: without it the row proves nothing.
    void finishRow(bool faultFired, const std::string& control);

    qdx::e2e::SimulatorOptions options;
    RowFigures figures;
    qdx::e2e::RunOutcome watch;
    std::optional<Bytes> flash;
    std::vector<qdx::test::LogEntry> log;
    qdx::test::TrafficFacts facts;
    std::string why;

  private:
    std::string name_;
    std::string section_;
};

} // namespace qdx::e2e::fault_matrix
