/*
 * Turns one run of the program against the simulator into a row of figures and a verdict.
 * beginRow() prepares the options and the row's names; once the run has filled `watch`, the
 * judging methods and settle() derive the figures from it and from the simulator's log and flash.
 * Failed expectations gather in `why` without stopping the test. finishRow() comes last, because
 * it appends to the traffic text that settle() assigns and takes the verdict from `why`.
 */
#include "row_fixture.h"

#include <cctype>
#include <cstdio>

namespace qdx::e2e::fault_matrix {

namespace ud = qdx::uidrive;

std::string secondsText(Clock::duration d) {
    char text[32];
    // A duration of 5340 ms gives "5.3 s".
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

std::string fileName(const std::string& name) {
    std::string file;
    for (char c : name) {
        // The cast is needed because isalnum is undefined for negative char values. "late, twice"
        // becomes "late--twice".
        file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    return file;
}

int countEvents(const std::vector<qdx::test::LogEntry>& log, std::string_view prefix) {
    int n = 0;
    for (const auto& e : log) {
        // rfind from position 0 matches only at the start of the text. The prefix "opened 1" would
        // also count "opened 12".
        n += e.kind == '*' && e.text.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

int versionQueries(const std::vector<qdx::test::LogEntry>& log) {
    int n = 0;
    for (const auto& e : log) {
        // The size is tested before the bytes are indexed, so shorter entries are simply not
        // counted.
        n += e.kind == '>' && e.bytes.size() == 10 && e.bytes[0] == 0x9C && e.bytes[1] == 0xA5;
    }
    return n;
}

void RowTest::beginRow(const std::string& name, const std::string& section) {
    qdx::e2e::removeTemporaryImage();
    name_ = name;
    section_ = section;
    options.flashIn = oldFlashFile(L"fm-old-flash.bin");
    options.name = ud::fromUtf8("fm-" + fileName(name));
    figures.row = name;
    figures.label5 = "-";
}

void RowTest::endProgram(HWND form, qdx::e2e::Program& program) {
    if (form) {
        qdx::e2e::closeProgram(form, program, watch);
    } else {
        program.process().kill();
    }
}

void RowTest::require(bool condition, const std::string& what) {
    if (!condition) {
        // Two failures read as "first; second", so one run reports them all.
        why += (why.empty() ? "" : "; ") + what;
    }
}

void RowTest::settle(qdx::e2e::Simulator& simulator) {
    simulator.stop();
    flash = simulator.flashOut();
    // If the log cannot be read, `log` keeps what it held, which in a fresh fixture is nothing.
    if (const auto text = qdx::e2e::readFileBytes(simulator.logPath())) {
        log = qdx::test::parseLog(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    }
    facts = qdx::test::analyseTraffic(log, programmedImage());
    figures.flash = flashClass(flash);
    figures.traffic = std::to_string(facts.upgradePackets) + " pkt";
    if (facts.reconnectsDuringUpgrade > 0) {
        figures.traffic += ", reopened";
    }
    // A success box is justified only when the flash holds the image and the traffic shows all of
    // it acknowledged. If either is missing, each success box counts, so `watch` must be complete
    // by now.
    const bool wholeImage = figures.flash == "image" && facts.wholeImageAcknowledged;
    figures.successWithoutImage = wholeImage ? 0 : watch.count(qdx::e2e::BoxKind::success);
    require(facts.rejected == 0, "the adaptor rejected input");
    require(facts.reconnectsDuringUpgrade == 0, "the adaptor was reopened during the upgrade");
}

void RowTest::judgeWindow(bool adaptorPresent, const wchar_t* version) {
    const qdx::e2e::WindowState& w = watch.window;
    const bool shownPresent = w.imageVisible && w.buttonEnabled;
    // Any other combination, such as a visible image with a disabled button, is "mixed" and counts
    // as a mismatch whether or not the adaptor is there.
    const bool shownAbsent = !w.imageVisible && !w.buttonEnabled && w.label14.empty();
    figures.window = std::string(shownPresent ? "present " + ud::toUtf8(w.label14)
                                              : (shownAbsent ? "absent" : "mixed")) +
                     (adaptorPresent ? " / plugged" : " / unplugged");
    // A window that was never read is a mismatch too. One still showing the version after the
    // adaptor has gone prints "present V300R / unplugged" and gives 1.
    const bool matches =
        w.read && (adaptorPresent ? shownPresent && w.label14 == version : shownAbsent);
    figures.windowMismatch = matches ? 0 : 1;
    figures.label5 = w.read ? ud::toUtf8(w.label5) : "-";
}

void RowTest::judgeEnd(bool inTime) {
    // One figure covers lateness, an unanswered window and a non-zero exit code, so it is 1 at
    // most. Call describeBoxes() earlier, since it assigns `observed` and would erase the "(late)"
    // added below.
    figures.crashesOrHangs = inTime && watch.answeredNull && watch.exitCode == 0u ? 0 : 1;
    if (!inTime) {
        figures.observed += " (late)";
    }
}

void RowTest::requirePlainBox(const qdx::e2e::BoxSeen* box, ud::IconKind icon,
                              const std::string& what) {
    require(box != nullptr, "no " + what + " box");
    // require() only records the failure and returns, so the null box must be kept out here.
    if (box) {
        const std::string fault = qdx::e2e::plainBoxFault(*box, icon);
        require(fault.empty(), what + " box not a plain box (" + fault + ")");
    }
}

void RowTest::finishRow(bool faultFired, const std::string& control) {
    figures.traffic += faultFired ? ", fired: " + control : ", NOT FIRED: " + control;
    // The table cuts long cells: the whole control, with its timings, once more.
    std::printf("%s: %s\n", name_.c_str(), control.c_str());
    require(faultFired, "the fault did not happen (" + control + ")");
    // Read after the last require(); a failure recorded later would not reach the printed row.
    figures.expectationsMet = why.empty();
    // Each row gets a section file of its own, and the table is written when this object goes out
    // of scope, even if the expectation below fails.
    MatrixSection table(section_ + fileName(name_));
    table.add(figures);
    EXPECT_TRUE(figures.pass()) << name_ << ": " << figures.observed << "; " << why;
}

} // namespace qdx::e2e::fault_matrix
