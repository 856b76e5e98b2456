// Every window with a sibling title is asked to close before anything is sent: two
// windows with one title (a second copy of a sibling application) are both closed
// before the first session packet reaches the adaptor.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "e2e_support.h"
#include "matrix_table.h"
#include "uidrive.h"
#include "upgrade_run.h"

namespace {

namespace e2e = qdx::e2e;
namespace ud = qdx::uidrive;
using namespace std::chrono_literals;

// Two windows titled like one of the adaptor's other applications, on the test's
// own thread, which pumps their messages while the run goes on; each closes when
// asked and notes how many session packets had reached the adaptor by then.
struct SiblingCopies {
    const e2e::Simulator& simulator;
    std::vector<int> packetsAtClose;
    std::vector<HWND> windows;
};

LRESULT CALLBACK siblingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (auto* copies =
                reinterpret_cast<SiblingCopies*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            copies->packetsAtClose.push_back(fm::sessionPacketsSent(copies->simulator));
        }
        ::DestroyWindow(hwnd);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void pumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&msg);
    }
}

TEST(SiblingWindows, EveryWindowWithASiblingTitleClosesBeforeTheFirstSessionPacket) {
    fm::MatrixSection table("10-sibling-copies");
    e2e::cleanupSimulatorRegistry();
    ::DeleteFileW(fm::TemporaryFile);
    e2e::SimulatorOptions options;
    options.name = L"fm-sibling-copies";
    e2e::Simulator simulator(options);
    SiblingCopies siblings{simulator, {}, {}};
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = siblingProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FmSiblingCopy";
    ASSERT_NE(::RegisterClassW(&windowClass), 0);
    for (int i = 0; i < 2; ++i) {
        const HWND hwnd = ::CreateWindowExW(0, windowClass.lpszClassName, L"Quillomem",
                                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + 30 * i, 20, 200,
                                            80, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&siblings));
        siblings.windows.push_back(hwnd);
    }

    e2e::Program program;
    const HWND form = fm::waitForConnectedWindow(program);
    ASSERT_NE(form, nullptr);
    fm::RunOutcome run;
    fm::runUpgrade(form, program, run, pumpMessages);
    fm::closeProgram(form, program, run);
    for (const HWND hwnd : siblings.windows) {
        if (::IsWindow(hwnd)) {
            ::DestroyWindow(hwnd);
        }
    }
    ::UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);

    const std::vector<int> atClose = siblings.packetsAtClose;
    const int packets = fm::sessionPacketsSent(simulator);
    // Positive control: the run did send its packets, after the windows had gone.
    EXPECT_EQ(run.count(fm::BoxKind::success), 1);
    EXPECT_GT(packets, 0);
    EXPECT_EQ(atClose.size(), 2u) << "not every window with the title was asked to close";
    for (const int before : atClose) {
        EXPECT_EQ(before, 0) << "a window closed after session packets were sent";
    }

    fm::RowFigures row;
    row.row = "two windows with one sibling title";
    row.observed = std::to_string(atClose.size()) + "/2 closed";
    row.label5 = std::string(run.window.label5.begin(), run.window.label5.end());
    row.flash = "-";
    row.traffic = std::to_string(packets) + " session packets, all after the closes";
    row.window = std::string(run.window.label14.begin(), run.window.label14.end());
    row.expectationsMet = atClose.size() == 2 && atClose == std::vector<int>{0, 0} &&
                          run.count(fm::BoxKind::success) == 1;
    row.temporaryFilesLeft = run.temporaryFileAfter ? 1 : 0;
    row.crashesOrHangs = run.exitCode == std::optional<DWORD>(0) ? 0 : 1;
    table.add(row);
}

} // namespace
