// A bare message-mode pipe server that answers like the adaptor by message size
// alone (plus the one code byte that says whether a 10-byte packet is answered),
// with no model behind it: the floor the real path is measured against.
//   bench_pingpong_server PIPE-NAME   prints "ready", serves one connection, exits.
#include <windows.h>

#include <cstdio>
#include <string>

#include "unique_any.h"

namespace {

// Begin-session and erase-page packets are answered; write-page waits for its
// data, end-session has no answer.
bool packetIsAnswered(const unsigned char* packet) {
    return packet[1] == 0xAA || packet[1] == 0x40;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_pingpong_server PIPE-NAME\n", stderr);
        return 2;
    }
    const std::string name = std::string("\\\\.\\pipe\\") + argv[1];
    qdx::win::unique_hfile pipe(::CreateNamedPipeA(
        name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
        4096, 4096, 0, nullptr));
    if (!pipe) {
        std::fprintf(stderr, "CreateNamedPipe failed: %lu\n", ::GetLastError());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        return 1;
    }
    unsigned char buffer[1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr)) {
            break; // the client has gone
        }
        unsigned char reply[3] = {0x06, buffer[0], buffer[1]};
        const bool answer = got == 512 || (got == 10 && packetIsAnswered(buffer));
        if (answer) {
            if (got == 512) {
                reply[1] = 0x55;
                reply[2] = 0x20;
            }
            DWORD written = 0;
            if (!::WriteFile(pipe.get(), reply, sizeof reply, &written, nullptr)) {
                break;
            }
        }
    }
    return 0;
}
