// Times the whole upgrade (test sessions, erase, programming) as the program
// runs it: the exchange code over the device handle that the program's own
// discovery opens on the simulated adaptor, every transfer bounded by its limit,
// with the support log on (each pass and failed transfer written to its file).
// Against it, in the same run, a bare ping-pong of the same writes and reads in the
// same order over a pipe of the same kind with plain synchronous calls, served by a
// server that does nothing but answer, and the exchange code itself, with its
// bounded waits, over a second such server.
//
// Each run is one pair for each ratio: the bare ping-pong in the middle, the two
// measured paths on either side of it, and the order turns round every run (program
// path, bare, code on the bare server; then code on the bare server, bare, program
// path), so each path goes before its baseline in half of the runs. Prints the
// medians, and each ratio as the median of the per-run ratios with their spread.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "adaptor_link.h"
#include "bench_support.h"
#include "geometry.h"
#include "handle_port.h"
#include "hid_device_controller.h"
#include "log_file.h"
#include "logging_port.h"
#include "protocol.h"
#include "quiet_view.h"
#include "upgrade_sequence.h"
#include "upgrade_steps.h"

using qdx::win::AdaptorHandle;
using qdx::win::ConnectAdaptor;
using qdx::win::TJvHidDeviceController;

namespace {

using namespace qdx;
using bench::Clock;

// Runs counted, unless the first argument gives another number.
int Runs = 21;

using NoView = qdx::test::QuietView;

struct Step {
    enum Kind { Write, Read } kind;
    std::vector<std::uint8_t> bytes; // what is written; the size for a read
};

// The writes and reads of the whole run as the tests expect it, in the same order.
std::vector<Step> bareSequence(std::span<const std::uint8_t> image) {
    std::vector<Step> steps;
    for (const qdx::test::WireStep& step : qdx::test::upgradeSteps(image)) {
        if (step.direction == '>') {
            steps.push_back({Step::Write, step.bytes});
        } else {
            steps.push_back({Step::Read, std::vector<std::uint8_t>(step.size)});
        }
    }
    return steps;
}

bool runBare(HANDLE pipe, std::vector<Step>& steps) {
    for (auto& step : steps) {
        DWORD moved = 0;
        const DWORD size = static_cast<DWORD>(step.bytes.size());
        const BOOL ok = step.kind == Step::Write
                            ? ::WriteFile(pipe, step.bytes.data(), size, &moved, nullptr)
                            : ::ReadFile(pipe, step.bytes.data(), size, &moved, nullptr);
        if (!ok || moved != size) {
            return false;
        }
    }
    return true;
}

int run() {
    auto simulator = bench::startSimulator();
    const std::wstring pipeName = L"qdx-bench-" + std::to_wstring(::GetCurrentProcessId());
    // One connection each: the bare calls, and the exchange code's bounded ones.
    const std::wstring boundedName = pipeName + L"-bounded";
    e2e::ChildProcess server(e2e::binPath(L"bench_pingpong_server.exe"), {pipeName},
                             e2e::ChildOptions::piped());
    e2e::ChildProcess boundedServer(e2e::binPath(L"bench_pingpong_server.exe"), {boundedName},
                                    e2e::ChildOptions::piped());
    if (server.readLine(std::chrono::seconds(10)) != "ready" ||
        boundedServer.readLine(std::chrono::seconds(10)) != "ready") {
        std::fputs("the ping-pong server did not start\n", stderr);
        return 1;
    }

    // The program's own way to the adaptor: the controller's SetupAPI, discovery, handle.
    TJvHidDeviceController controller;
    qdx::win::unique_hwnd window(::CreateWindowExA(0, "STATIC", "bench", 0, 0, 0, 0, 0, nullptr,
                                                   nullptr, ::GetModuleHandleA(nullptr), nullptr));
    if (!ConnectAdaptor(controller.SetupApi(), window.get())) {
        std::fputs("the simulated adaptor was not found\n", stderr);
        return 1;
    }
    win::HandlePort handlePort(AdaptorHandle.get());
    // The support log on, as in the program, in a folder of the bench's own.
    std::array<wchar_t, MAX_PATH> temp{};
    ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    const std::unique_ptr<qdx::LogSink> log = qdx::vcl::openSupportLog(
        std::wstring(temp.data()) + L"qdx-bench-log-" + std::to_wstring(::GetCurrentProcessId()));
    qdx::LoggingPort port(handlePort, *log, [] { return ::GetLastError(); });
    NoView view;
    std::array<std::uint8_t, ProgrammedSize> image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    }

    const std::wstring path = L"\\\\.\\pipe\\" + pipeName;
    win::unique_hfile pipe(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    // Opened the way the program opens the adaptor, so that its waits are bounded.
    const std::wstring boundedPath = L"\\\\.\\pipe\\" + boundedName;
    win::unique_hfile boundedPipe(::CreateFileW(
        boundedPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!pipe || !boundedPipe) {
        std::fprintf(stderr, "cannot open the ping-pong pipes: %lu\n", ::GetLastError());
        return 1;
    }
    auto steps = bareSequence(image);

    // The same exchange code over the bare server: what the code itself adds to the
    // pipe, without the simulated adaptor's own work.
    win::HandlePort barePort(boundedPipe.get());
    std::vector<double> program, bare, codeOnBare, programRatio, codeRatio;
    for (int i = 0; i <= Runs; ++i) { // run 0 warms both paths up and is not counted
        const bool programFirst = i % 2 == 1;
        std::optional<UpgradeFailure> failure, bareFailure;
        double programMs = 0, codeMs = 0;
        const auto timeProgram = [&] {
            const auto t0 = Clock::now();
            failure = runUpgradeExchanges(port, view, image);
            programMs = bench::millisecondsBetween(t0, Clock::now());
        };
        const auto timeCode = [&] {
            const auto t0 = Clock::now();
            bareFailure = runUpgradeExchanges(barePort, view, image);
            codeMs = bench::millisecondsBetween(t0, Clock::now());
        };
        programFirst ? timeProgram() : timeCode();
        const auto t1 = Clock::now();
        const bool bareOk = runBare(pipe.get(), steps);
        const double bareMs = bench::millisecondsBetween(t1, Clock::now());
        programFirst ? timeCode() : timeProgram();
        if (failure || !bareOk || bareFailure) {
            std::fprintf(stderr, "run %d failed (%s)\n", i,
                         failure ? describeFailure(*failure).c_str() : "over the bare server");
            return 1;
        }
        if (i > 0) {
            program.push_back(programMs);
            bare.push_back(bareMs);
            codeOnBare.push_back(codeMs);
            programRatio.push_back(programMs / bareMs);
            codeRatio.push_back(codeMs / bareMs);
            std::printf("run %d (%s first): program path %.2f ms, bare ping-pong %.2f ms, exchange "
                        "code on the bare server %.2f ms\n",
                        i, programFirst ? "program path" : "code on the bare server", programMs,
                        bareMs, codeMs);
        }
    }
    bench::printFigure("upgrade_io_program_ms", bench::median(program), "ms");
    bench::printFigure("upgrade_io_bare_ms", bench::median(bare), "ms");
    bench::printFigure("upgrade_io_code_on_bare_ms", bench::median(codeOnBare), "ms");
    bench::printRatioFigures("upgrade_io_ratio", programRatio);
    bench::printRatioFigures("upgrade_io_code_on_bare_ratio", codeRatio);

    pipe.reset();
    boundedPipe.reset();
    server.wait(std::chrono::seconds(5));
    boundedServer.wait(std::chrono::seconds(5));
    AdaptorHandle.reset();
    window.reset();
    bench::stopSimulator(*simulator);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        Runs = std::atoi(argv[1]);
    }
    return bench::runMain("bench_upgrade_io", run);
}
