// The fault matrix, continued: an adaptor unplugged while the success box is open,
// a second click on Upgrade and a
// C:\upgrade.tmp that is somebody else's. The same columns as the other rows; each
// row also proves that its fault really happened.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "flash_states.h"
#include "form1_ids.h"
#include "matrix_table.h"
#include "row_fixture.h"
#include "traffic_facts.h"
#include "uidrive.h"
#include "run_driver.h"

namespace qdx::e2e::fault_matrix {
namespace {

using namespace std::chrono_literals;
namespace ud = qdx::uidrive;
using std::chrono::milliseconds;

// Confirmation boxes of the program on screen.
int confirmationBoxes(DWORD pid) {
    int n = 0;
    for (const auto& w : ud::topLevelWindows(pid)) {
        if (w.className == L"#32770" && w.visible) {
            const auto info = ud::readMessageBox(w.hwnd);
            n += info && info->text == qdx::e2e::kConfirmText ? 1 : 0;
        }
    }
    return n;
}

// Presses Upgrade from another thread's point of view, but waits until the click's
// handler has returned: true when it returned within `timeout`.
bool clickAndWait(HWND form, milliseconds timeout) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(::GetDlgItem(form, qdx::form1::BitBtn3Id), BM_CLICK, 0, 0,
                                 SMTO_NORMAL, static_cast<UINT>(timeout.count()), &result) != 0;
}

// --- the rows ---------------------------------------------------------------------------

enum class Act {
    UnplugAtSuccessBox,
    SecondClickAtConfirmation,
    SecondClickAtUnattendedConfirmation,
    SecondClickDuringRun,
    ForeignTemporaryFile,
};

struct Row {
    const char* name;
    Act act;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Row Rows[] = {
    {"unplugged while the success box is open", Act::UnplugAtSuccessBox},
    {"second click while the confirmation is open", Act::SecondClickAtConfirmation},
    {"second click on the /s confirmation", Act::SecondClickAtUnattendedConfirmation},
    {"second click during the test sessions", Act::SecondClickDuringRun},
    {"hidden C:\\upgrade.tmp, other content", Act::ForeignTemporaryFile},
};

std::string testName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

// One row in a fresh simulator and a fresh program.
class BoundedWaits : public RowTest, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override { beginRow(GetParam().name, "7-bounded-"); }

    void unplugAtSuccessBox();
    void secondClick(bool atConfirmation, bool unattended = false);
    void foreignTemporaryFile();
};

void BoundedWaits::unplugAtSuccessBox() {
    bool unpluggedWithBoxOpen = false;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = e2e::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            e2e::RunHooks hooks;
            // Unplugged as the box asks, before OK; the device change comes meanwhile.
            hooks.onBox = [&](const e2e::BoxSeen& seen, HWND box) {
                if (seen.kind == BoxKind::success) {
                    simulator.unplug();
                    // The window has had the device change once it answers a
                    // message sent after it; only then is the box looked at.
                    unpluggedWithBoxOpen = simulator.waitForEvent("unplugged", 10s) &&
                                           e2e::answersNull(form, 5000) && ::IsWindowVisible(box);
                }
            };
            hooks.isLast = [](const e2e::BoxSeen& box) { return box.kind == BoxKind::success; };
            e2e::runUpgrade(form, program, watch, hooks);
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(false);
    judgeEnd(watch.returnedToLoop());
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
    require(watch.boxes.size() == 1, "not exactly one box");
    require(figures.flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
    finishRow(unpluggedWithBoxOpen, "unplugged with the success box open");
}

void BoundedWaits::secondClick(bool atConfirmation, bool unattended) {
    bool secondClickHandled = false;
    int boxesAfterSecondClick = -1;
    bool boxAfterRun = false;
    if (!atConfirmation) {
        options.replyDelayMs = 3; // a run long enough to click into
    }
    {
        e2e::Simulator simulator(options);
        // With "/s" the program opens the confirmation by itself.
        e2e::Program program(unattended ? std::vector<std::wstring>{L"/s"}
                                        : std::vector<std::wstring>{});
        HWND form = e2e::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form) {
            e2e::RunHooks hooks;
            hooks.isLast = [](const e2e::BoxSeen& box) { return box.kind == BoxKind::success; };
            HWND confirm = nullptr;
            if (atConfirmation) {
                if (!unattended) {
                    ud::clickButton(form, qdx::form1::BitBtn3Id);
                }
                confirm = ud::waitForMessageBox(10s, std::nullopt, program.pid());
                // The box has no owner: the window takes the click. Its handler must
                // come back at once instead of opening a second box.
                secondClickHandled =
                    confirm && clickAndWait(form, 3s) && e2e::answersNull(form, 3000);
                boxesAfterSecondClick = confirmationBoxes(program.pid());
            } else {
                hooks.tick = [&] {
                    if (boxesAfterSecondClick < 0 &&
                        e2e::controlTextNow(form, qdx::form1::Label5Id) ==
                            qdx::e2e::kTestingPhase) {
                        secondClickHandled = clickAndWait(form, 3s) && e2e::answersNull(form, 3000);
                        boxesAfterSecondClick = confirmationBoxes(program.pid());
                    }
                };
            }
            if (!atConfirmation || confirm) {
                hooks.confirm = confirm;
                e2e::runUpgrade(form, program, watch, hooks);
            }
            // No second confirmation comes once the run is over: looked for after the
            // window has answered once more.
            boxAfterRun = !e2e::answersNull(form, 5000) ||
                          ud::findMessageBox(std::nullopt, program.pid()) != nullptr;
        }
        endProgram(form, program);
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    judgeEnd(watch.returnedToLoop());
    figures.temporaryFilesLeft = watch.temporaryFileAfter ? 1 : 0;
    requirePlainBox(watch.first(BoxKind::success), ud::IconKind::information, "success");
    require(watch.boxes.size() == 1, "not exactly one box after the confirmation");
    require(boxesAfterSecondClick == (atConfirmation ? 1 : 0),
            "the second click opened a confirmation (" + std::to_string(boxesAfterSecondClick) +
                " open)");
    require(!boxAfterRun, "a box after the run");
    require(facts.upgradePackets == 193 && facts.erasePackets == 13,
            "not exactly one upgrade's traffic");
    require(figures.flash == "image" && facts.wholeImageAcknowledged, "image not in the adaptor");
    figures.traffic += ", " + std::to_string(versionQueries(log)) + " queries";
    require(versionQueries(log) == 2, "not one query before and one after");
    finishRow(secondClickHandled,
              std::string("second click handled ") +
                  (atConfirmation ? "with the box open" : "by the button during the run"));
}

void BoundedWaits::foreignTemporaryFile() {
    const Bytes foreign(8192, 0x5A);
    auto holdsForeign = [&] {
        const DWORD attributes = ::GetFileAttributesW(qdx::e2e::kTemporaryImage);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
               e2e::readFileBytes(qdx::e2e::kTemporaryImage) == foreign;
    };
    bool prepared = false;
    {
        qdx::win::unique_hfile file(::CreateFileW(qdx::e2e::kTemporaryImage, GENERIC_WRITE, 0,
                                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                                  nullptr));
        DWORD written = 0;
        prepared = file &&
                   ::WriteFile(file.get(), foreign.data(), static_cast<DWORD>(foreign.size()),
                               &written, nullptr) &&
                   written == foreign.size();
    }
    prepared = prepared && holdsForeign();
    require(prepared, "could not put the hidden file in place");
    bool intactAfter = false;
    {
        e2e::Simulator simulator(options);
        e2e::Program program;
        HWND form = e2e::waitForConnectedWindow(program);
        require(form != nullptr, "no connected window");
        if (form && prepared) {
            e2e::RunHooks hooks;
            hooks.isLast = [](const e2e::BoxSeen& box) { return box.kind == BoxKind::notPrepared; };
            e2e::runUpgrade(form, program, watch, hooks);
        }
        endProgram(form, program);
        intactAfter = holdsForeign();
        settle(simulator);
    }
    describeBoxes();
    judgeWindow(true);
    judgeEnd(watch.returnedToLoop());
    // The file is the row's own; only an altered or vanished one counts.
    figures.temporaryFilesLeft = 0;
    figures.erasesWithoutVerifiedImage = facts.erasePackets;
    requirePlainBox(watch.first(BoxKind::notPrepared), ud::IconKind::error, "not-prepared");
    require(intactAfter, "the hidden file was changed or deleted");
    require(facts.upgradePackets == 0 && figures.flash == "untouched", "something was sent");
    require(watch.window.buttonEnabled, "Upgrade left disabled");
    figures.traffic += intactAfter ? ", file untouched" : ", FILE TOUCHED";
    // The extraction really refused the file: its error box names the resource.
    const bool refused = !watch.boxes.empty() && watch.boxes.front().kind == BoxKind::other &&
                         watch.boxes.front().text.find(L"U/QDX") != std::wstring::npos;
    finishRow(prepared && refused, "extraction refused the hidden file");
}

TEST_P(BoundedWaits, EndsWithTheTrueStateAndNothingUnsafe) {
    switch (GetParam().act) {
    case Act::UnplugAtSuccessBox:
        unplugAtSuccessBox();
        break;
    case Act::SecondClickAtConfirmation:
        secondClick(true);
        break;
    case Act::SecondClickAtUnattendedConfirmation:
        secondClick(true, true);
        break;
    case Act::SecondClickDuringRun:
        secondClick(false);
        break;
    case Act::ForeignTemporaryFile:
        foreignTemporaryFile();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, BoundedWaits, ::testing::ValuesIn(Rows), testName);

} // namespace
} // namespace qdx::e2e::fault_matrix
