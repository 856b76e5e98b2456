/*
 * Carries one row from a fresh simulator to a line in the table. The run comes first, then the
 * program is ended, and only then are the boxes, the window and the traffic turned into figures.
 * `judgeOutcome` holds them against what the row expects, and the row's expectations count as met
 * when `why` is still empty after it.
 */
#include "upgrade_row.h"

#include <vector>

#include "matrix_table.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {

namespace ud = qdx::uidrive;

void FaultMatrix::runRowIn(const std::string& section, const Row& row) {
    options = row.simulator;
    beginRow(row.name, section);
    startProgram(options);
    bool prepared = true;
    // Without a window nothing is prepared and `prepared` stays true, so the row is not also
    // blamed for its setup.
    if (window && row.prepare) {
        prepared = row.prepare();
    }
    if (window && prepared) {
        // Made after `prepare` and before the click, so it can rely on the row's object being in
        // place.
        const Tick tick = row.makeTick ? row.makeTick(window, *sim) : Tick{};
        runUpgrade(window, *program, watch, tick);
    }
    endProgram(window, *program);
    // After the program has gone too: nothing may appear late.
    watch.temporaryFileAfter = watch.temporaryFileAfter || fileExists(kTemporaryImage);
    program.reset();
    settle(*sim);
    require(prepared, "could not set the row up");

    describeBoxes();
    if (row.expect == Expect::notPrepared || watch.count(BoxKind::notPrepared) > 0) {
        // Rows built so that the image cannot be prepared count even when no box says so.
        figures.erasesWithoutVerifiedImage = facts.erasePackets;
    }
    // A file that is still the row's own object is not the program's leftover: intact gives 0
    // left, while changed, or with no check supplied, gives 1.
    const bool ownObject = watch.temporaryFileAfter && row.ownObjectIntact && row.ownObjectIntact();
    figures.temporaryFilesLeft = watch.temporaryFileAfter && !ownObject ? 1 : 0;
    if (row.programEnds) {
        figures.window = "program ended";
        figures.label5 = watch.window.read ? ud::toUtf8(watch.window.label5) : "-";
        // `exitCode` is optional, and an empty one does not equal 0, so a program that never gave
        // a code counts as a mismatch.
        figures.windowMismatch = watch.exitCode == 0u ? 0 : 1;
        figures.crashesOrHangs = watch.ended && watch.exitCode == 0u ? 0 : 1;
    } else {
        // No row here takes the adaptor away.
        judgeWindow(true);
        judgeEnd(watch.ended);
    }
    if (facts.faultFired) {
        // With three packets after the fault the column gains ", +3 after"; with none, ",
        // stopped".
        figures.traffic += facts.sentAfterFault == 0
                               ? ", stopped"
                               : ", +" + std::to_string(facts.sentAfterFault) + " after";
    }
    if (row.note) {
        figures.traffic += ", " + row.note();
    }
    judgeOutcome(row);
    // Read only after `judgeOutcome`, which can still add to `why`.
    figures.expectationsMet = why.empty();
    MatrixSection table(section);
    table.add(figures);
    EXPECT_TRUE(figures.pass()) << row.name << ": " << figures.observed << "; " << why;
}

void FaultMatrix::judgeOutcome(const Row& row) {
    // Boxes of kind `other` are left out. A success box followed by a failure box makes 2, which
    // fails the row just as 0 does.
    const int closing = watch.count(BoxKind::success) + watch.count(BoxKind::failure) +
                        watch.count(BoxKind::notPrepared);
    require(watch.confirmed, "no confirmation box");
    require(closing == 1, "not exactly one closing box");
    const bool imageIn = figures.flash == "image" && facts.wholeImageAcknowledged;
    const bool nothingSent = facts.upgradePackets == 0 && figures.flash == "untouched";
    switch (row.expect) {
    case Expect::success:
        requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
        require(imageIn, "image not in the adaptor");
        // A row whose program ends is excused, since its window may be gone before Label5 can be
        // read.
        require(row.programEnds || watch.window.label5 == kProgramPhase, "Label5 not Program...");
        break;
    case Expect::notPrepared:
        // The failure and image boxes are plain boxes with the error icon.
        requirePlainBox(watch.first(BoxKind::notPrepared), ud::IconKind::error, "image");
        require(nothingSent, "something was sent");
        require(watch.window.buttonEnabled, "Upgrade left disabled");
        break;
    case Expect::successOrNotPrepared:
        // The box decides which outcome is judged: with it nothing may have been sent, without it
        // there must be one success box and the image in the flash.
        if (watch.first(BoxKind::notPrepared)) {
            require(nothingSent, "something was sent");
        } else {
            require(watch.count(BoxKind::success) == 1 && figures.flash == "image",
                    "neither outcome");
        }
        break;
    }
}

// The caller owns the agent, which gets the mode as its first argument and the file's path as its
// second.
std::unique_ptr<ChildProcess> startAgent(const wchar_t* mode) {
    return std::make_unique<ChildProcess>(binPath(L"fm_file_agent.exe"),
                                          std::vector<std::wstring>{mode, kTemporaryImage},
                                          ChildOptions::piped());
}

} // namespace qdx::e2e::fault_matrix
