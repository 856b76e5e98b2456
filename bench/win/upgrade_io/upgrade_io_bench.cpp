// Times the whole upgrade (11 test sessions, erase, programming) as the program
// runs it: the exchange code over the device handle that the program's own
// discovery opens on the simulated adaptor, every transfer bounded by its limit.
// Against it, in the same run, a bare ping-pong of the same writes and reads in the
// same order over a pipe of the same kind with plain synchronous calls, served by a
// server that does nothing but answer, and the exchange code itself, with its
// bounded waits, over a second such server. Prints the medians and the ratios to
// the bare one.
#include <windows.h>

#include <array>
#include <cstdio>
#include <vector>

#include "adaptor_link.h"
#include "bench_support.h"
#include "geometry.h"
#include "handle_port.h"
#include "hid_device_controller.h"
#include "protocol.h"
#include "quiet_view.h"
#include "upgrade_sequence.h"

namespace {

using namespace qdx;
using bench::Clock;

constexpr int Runs = 15;

using NoView = qdx::test::QuietView;

struct Step {
    enum Kind { Write, Read } kind;
    std::vector<std::uint8_t> bytes; // what is written; the size for a read
};

void addPacket(std::vector<Step>& steps, std::uint16_t code, std::uint32_t address) {
    const auto packet = encodePacket(CommandPacket{code, address, 0, 0, 0, 0});
    steps.push_back({Step::Write, {packet.begin(), packet.end()}});
}

void addRead(std::vector<Step>& steps) {
    steps.push_back({Step::Read, std::vector<std::uint8_t>(AckReplySize)});
}

// The same 193 packet writes, 156 page writes and 181 reads, in the same order.
std::vector<Step> bareSequence(const std::vector<std::uint8_t>& page) {
    std::vector<Step> steps;
    auto writePage = [&](std::size_t k) {
        addPacket(steps, cmdWritePage, pageAddress(k));
        steps.push_back({Step::Write, page});
        addRead(steps);
    };
    for (std::size_t s = 0; s < TestPassCount; ++s) {
        addPacket(steps, cmdBeginSession, 0);
        addRead(steps);
        for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
            writePage(k);
        }
        addPacket(steps, cmdEndSession, 0);
    }
    addPacket(steps, cmdBeginSession, 0);
    addRead(steps);
    for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
        addPacket(steps, cmdErasePage, pageAddress(k));
        addRead(steps);
    }
    for (std::size_t k = 0; k < FirmwarePageCount; ++k) {
        writePage(k);
    }
    addPacket(steps, cmdEndSession, 0);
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
    HWND window = ::CreateWindowExA(0, "STATIC", "bench", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
    if (!::ConnectAdaptor(controller.SetupApi(), window)) {
        std::fputs("the simulated adaptor was not found\n", stderr);
        return 1;
    }
    win::HandlePort port(AdaptorHandle.get());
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
    std::vector<std::uint8_t> page(PageSize, 0xFF);
    auto steps = bareSequence(page);

    // The same exchange code over the bare server: what the code itself adds to the
    // pipe, without the simulated adaptor's own work.
    win::HandlePort barePort(boundedPipe.get());
    std::vector<double> program, bare, codeOnBare;
    for (int i = 0; i <= Runs; ++i) { // run 0 warms both paths up and is not counted
        const auto t0 = Clock::now();
        const auto failure = runUpgradeExchanges(port, view, image);
        const auto t1 = Clock::now();
        const bool bareOk = runBare(pipe.get(), steps);
        const auto t2 = Clock::now();
        const auto bareFailure = runUpgradeExchanges(barePort, view, image);
        const auto t3 = Clock::now();
        if (failure || !bareOk || bareFailure) {
            std::fprintf(stderr, "run %d failed (%s)\n", i,
                         failure ? describeFailure(*failure).c_str() : "over the bare server");
            return 1;
        }
        if (i > 0) {
            program.push_back(bench::millisecondsBetween(t0, t1));
            bare.push_back(bench::millisecondsBetween(t1, t2));
            codeOnBare.push_back(bench::millisecondsBetween(t2, t3));
            std::printf("run %d: program path %.2f ms, bare ping-pong %.2f ms, exchange code on "
                        "the bare server %.2f ms\n",
                        i, program.back(), bare.back(), codeOnBare.back());
        }
    }
    const double p = bench::median(program), b = bench::median(bare);
    bench::printFigure("upgrade_io_program_ms", p, "ms");
    bench::printFigure("upgrade_io_bare_ms", b, "ms");
    bench::printFigure("upgrade_io_ratio", b > 0 ? p / b : 0, "x");
    const double c = bench::median(codeOnBare);
    bench::printFigure("upgrade_io_code_on_bare_ms", c, "ms");
    bench::printFigure("upgrade_io_code_on_bare_ratio", b > 0 ? c / b : 0, "x");

    pipe.reset();
    boundedPipe.reset();
    server.wait(std::chrono::seconds(5));
    boundedServer.wait(std::chrono::seconds(5));
    AdaptorHandle.reset();
    ::DestroyWindow(window);
    bench::stopSimulator(*simulator);
    return 0;
}

} // namespace

int main() {
    return bench::runMain("bench_upgrade_io", run);
}
