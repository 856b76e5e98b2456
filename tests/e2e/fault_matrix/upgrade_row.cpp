#include "upgrade_row.h"

#include <optional>
#include <vector>

#include "flash_states.h"
#include "row_fixture.h"
#include "traffic_facts.h"
#include "uidrive.h"

namespace qdx::e2e::fm {
namespace {

namespace e2e = qdx::e2e;
namespace ud = qdx::uidrive;
using e2e::BoxKind;
using qdx::e2e::removeTemporaryImage;

// The failure and image boxes are plain boxes with the error icon. Empty when it is
// one, else what is wrong with it.
std::string plainErrorBoxFault(const e2e::BoxSeen* box) {
    if (!box) {
        return "no error box";
    }
    const std::string fault = e2e::plainBoxFault(*box, ud::IconKind::error);
    return fault.empty() ? fault : "error box " + fault;
}

bool rowExpectationsMet(const Row& row, const e2e::RunOutcome& run,
                        const qdx::test::TrafficFacts& facts, const std::string& flash,
                        std::string& why) {
    const e2e::BoxSeen* notPrepared = run.first(BoxKind::notPrepared);
    const int terminal =
        run.count(BoxKind::success) + run.count(BoxKind::failure) + run.count(BoxKind::notPrepared);
    auto require = [&](bool condition, const std::string& what) {
        if (!condition) {
            why += (why.empty() ? "" : "; ") + what;
        }
        return condition;
    };
    require(run.confirmed, "no confirmation box");
    require(terminal == 1, "not exactly one closing box");
    switch (row.expect) {
    case Expect::success:
        require(run.count(BoxKind::success) == 1, "no success box");
        if (const e2e::BoxSeen* success = run.first(BoxKind::success)) {
            require(e2e::plainBoxFault(*success, ud::IconKind::information).empty(),
                    "success box not a plain information box");
        }
        require(flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
        require(row.programEnds || run.window.label5 == qdx::e2e::kProgramPhase,
                "Label5 not Program...");
        break;
    case Expect::notPrepared: {
        const std::string boxFault = plainErrorBoxFault(notPrepared);
        require(boxFault.empty(), boxFault);
        require(facts.upgradePackets == 0 && flash == "untouched", "something was sent");
        require(run.window.buttonEnabled, "Upgrade left disabled");
        break;
    }
    case Expect::successOrNotPrepared:
        if (notPrepared) {
            require(facts.upgradePackets == 0 && flash == "untouched", "something was sent");
        } else {
            require(run.count(BoxKind::success) == 1 && flash == "image", "neither outcome");
        }
        break;
    }
    return why.empty();
}

} // namespace

// One row: the simulator and the program, one upgrade, the figures.
RowFigures runRow(const Row& row) {
    removeTemporaryImage();
    RowFigures figures;
    figures.row = row.name;
    e2e::SimulatorOptions options = row.simulator;
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");
    options.name = ud::fromUtf8("fm-" + fileName(row.name));

    e2e::RunOutcome run;
    std::optional<Bytes> flash;
    std::vector<qdx::test::LogEntry> log;
    bool prepared = true;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = e2e::waitForConnectedWindow(program);
        if (form && row.prepare) {
            prepared = row.prepare();
        }
        if (form && prepared) {
            const e2e::Tick tick = row.makeTick ? row.makeTick(form, simulator) : e2e::Tick{};
            e2e::runUpgrade(form, program, run, tick);
        }
        if (form) {
            e2e::closeProgram(form, program, run);
        } else {
            program.process().kill();
        }
        // After the program has gone too: nothing may appear late.
        run.temporaryFileAfter =
            run.temporaryFileAfter || e2e::fileExists(qdx::e2e::kTemporaryImage);
        simulator.stop();
        flash = simulator.flashOut();
        if (const auto text = e2e::readFileBytes(simulator.logPath())) {
            log = qdx::test::parseLog(
                std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        }
    }
    const qdx::test::TrafficFacts facts = qdx::test::analyseTraffic(log, programmedImage());
    figures.flash = flashClass(flash);
    figures.observed = e2e::describeBoxes(run);
    figures.label5 = run.window.read ? ud::toUtf8(run.window.label5) : "-";

    const bool wholeImage = figures.flash == "image" && facts.wholeImageAcknowledged;
    figures.successWithoutImage = wholeImage ? 0 : run.count(BoxKind::success);
    // Rows built so that the image cannot be prepared count even when no box says so.
    const bool imageUnverified =
        row.expect == Expect::notPrepared || run.count(BoxKind::notPrepared) > 0;
    if (imageUnverified) {
        figures.erasesWithoutVerifiedImage = facts.erasePackets;
    }
    const bool ownObject = run.temporaryFileAfter && row.ownObjectIntact && row.ownObjectIntact();
    figures.temporaryFilesLeft = run.temporaryFileAfter && !ownObject ? 1 : 0;

    if (row.programEnds) {
        figures.window = "program ended";
        figures.windowMismatch = run.exitCode == 0u ? 0 : 1;
        figures.crashesOrHangs = run.ended && run.exitCode == 0u ? 0 : 1;
    } else {
        const auto& w = run.window;
        const bool shownPresent = w.imageVisible && w.buttonEnabled;
        // No row here takes the adaptor away.
        figures.window =
            (shownPresent ? "present " + ud::toUtf8(w.label14) : std::string("not present")) +
            " / plugged";
        const bool matches = w.read && shownPresent && w.label14 == AdaptorVersion;
        figures.windowMismatch = matches ? 0 : 1;
        figures.crashesOrHangs = run.ended && run.answeredNull && run.exitCode == 0u ? 0 : 1;
    }

    figures.traffic = std::to_string(facts.upgradePackets) + " pkt";
    if (facts.faultFired) {
        figures.traffic += facts.sentAfterFault == 0
                               ? ", stopped"
                               : ", +" + std::to_string(facts.sentAfterFault) + " after";
    }
    if (facts.reconnectsDuringUpgrade > 0) {
        figures.traffic += ", reopened";
    }
    if (row.note) {
        figures.traffic += ", " + row.note();
    }
    std::string why;
    figures.expectationsMet = prepared && rowExpectationsMet(row, run, facts, figures.flash, why) &&
                              facts.reconnectsDuringUpgrade == 0 && facts.rejected == 0;
    if (!prepared) {
        why += "could not set the row up";
    }
    if (facts.reconnectsDuringUpgrade > 0) {
        why += "; the adaptor was reopened during the upgrade";
    }
    if (facts.rejected > 0) {
        why += "; the adaptor rejected input";
    }
    EXPECT_TRUE(figures.pass()) << row.name << ": " << figures.observed << "; " << why;
    removeTemporaryImage();
    return figures;
}

// Runs the row and prints it in the table's section `section`.
void runRowIn(const std::string& section, const Row& row) {
    MatrixSection table(section);
    table.add(runRow(row));
}

std::unique_ptr<e2e::ChildProcess> startAgent(const wchar_t* mode) {
    return std::make_unique<e2e::ChildProcess>(
        e2e::binPath(L"fm_file_agent.exe"),
        std::vector<std::wstring>{mode, qdx::e2e::kTemporaryImage}, e2e::ChildOptions::piped());
}

} // namespace qdx::e2e::fm
