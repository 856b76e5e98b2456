#pragma once
// One upgrade row of the fault matrix: a fresh simulator and program, the row's own
// object put in the way, one upgrade, and the row's figures judged and printed.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "row_fixture.h"
#include "run_driver.h"

namespace qdx::e2e::fault_matrix {

enum class Expect {
    success,     // success box, the image in the adaptor
    notPrepared, // nothing sent, the image box
    successOrNotPrepared,
};

struct Row {
    std::string name;
    SimulatorOptions simulator;
    Expect expect = Expect::success;
    // Puts the row's own object at C:\upgrade.tmp before the click; true when done.
    std::function<bool()> prepare;
    // True while that object is still exactly what the row put there.
    std::function<bool()> ownObjectIntact;
    // Acts on the program while it runs.
    std::function<Tick(HWND form, Simulator& simulator)> makeTick;
    // The program is asked to close during the run: it must end by itself.
    bool programEnds = false;
    std::function<std::string()> note; // extra text for the traffic column
};

// The fixture of the fault matrix's own rows: the row fixture, and one upgrade run
// with an object of the row's in the way.
class FaultMatrix : public RowTest {
  protected:
    // One row: the simulator and the program, one upgrade, the figures printed in the
    // table's section `section`.
    void runRowIn(const std::string& section, const Row& row);

  private:
    void judgeOutcome(const Row& row);
};

// The file agent in `mode` ("tamper", "scan") on C:\upgrade.tmp.
std::unique_ptr<ChildProcess> startAgent(const wchar_t* mode);

} // namespace qdx::e2e::fault_matrix
