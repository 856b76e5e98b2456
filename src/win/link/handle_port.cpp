#include "handle_port.h"

namespace qdx::win {
namespace {

// One call moves one block; a block too large for one call is refused, not split.
bool fitsOneCall(std::size_t size) {
    if constexpr (sizeof(std::size_t) > sizeof(DWORD)) {
        return size <= MAXDWORD;
    } else {
        return true;
    }
}

} // namespace

HandlePort::HandlePort(HANDLE handle)
    : handle_(handle), done_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

qdx::IoResult HandlePort::write(const std::uint8_t* data, std::size_t size) {
    return transfer(true, data, nullptr, size);
}

qdx::IoResult HandlePort::read(std::uint8_t* data, std::size_t size) {
    return transfer(false, nullptr, data, size);
}

qdx::IoResult HandlePort::transfer(bool writing, const std::uint8_t* source, std::uint8_t* target,
                                   std::size_t size) {
    if (!fitsOneCall(size) || !done_) {
        return {};
    }
    OVERLAPPED io{};
    io.hEvent = done_.get();
    const DWORD count = static_cast<DWORD>(size);
    const BOOL started = writing ? ::WriteFile(handle_, source, count, nullptr, &io)
                                 : ::ReadFile(handle_, target, count, nullptr, &io);
    if (!started) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_MORE_DATA) {
            // A reply longer than asked for: its first bytes did arrive.
            return {false, static_cast<std::size_t>(io.InternalHigh)};
        }
        if (error != ERROR_IO_PENDING) {
            return {};
        }
        if (::WaitForSingleObject(done_.get(), qdx::TransferLimitMs) != WAIT_OBJECT_0) {
            // The driver may still write into the buffer until the transfer has ended:
            // cancel, then wait for its end, however it ends.
            ::CancelIoEx(handle_, &io);
            DWORD moved = 0;
            if (::GetOverlappedResult(handle_, &io, &moved, TRUE)) {
                return {true, moved}; // it finished as the limit ran out
            }
            return {false, moved, true};
        }
    }
    DWORD moved = 0;
    const BOOL ok = ::GetOverlappedResult(handle_, &io, &moved, FALSE);
    return {ok != FALSE, moved};
}

} // namespace qdx::win
