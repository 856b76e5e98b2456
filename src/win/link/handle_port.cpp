#include "handle_port.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "unique_any.h"

namespace qdx::win {

// Everything the driver may write while a transfer runs.
struct HandlePort::Transfer {
    OVERLAPPED io{};
    unique_handle done; // signalled when the transfer ends
    std::vector<std::uint8_t> bytes;
};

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

HandlePort::HandlePort(HANDLE handle, OverlappedIo& io) : handle_(handle), io_(io) {}

HandlePort::~HandlePort() = default;

qdx::IoResult HandlePort::write(const std::uint8_t* data, std::size_t size) {
    return transfer(true, data, nullptr, size);
}

qdx::IoResult HandlePort::read(std::uint8_t* data, std::size_t size) {
    return transfer(false, nullptr, data, size);
}

qdx::IoResult HandlePort::transfer(bool writing, const std::uint8_t* source, std::uint8_t* target,
                                   std::size_t size) {
    if (lost_) {
        return {false, 0, false, true};
    }
    if (!fitsOneCall(size)) {
        return {};
    }
    if (!current_) {
        auto fresh = std::make_unique<Transfer>();
        fresh->done.reset(io_.createEvent());
        if (!fresh->done) {
            return {};
        }
        current_ = std::move(fresh);
    }
    Transfer& t = *current_;
    t.io = OVERLAPPED{};
    t.io.hEvent = t.done.get();
    if (writing) {
        t.bytes.assign(source, source + size);
    } else {
        t.bytes.resize(size);
    }
    const DWORD count = static_cast<DWORD>(size);
    const BOOL started = writing ? io_.writeFile(handle_, t.bytes.data(), count, &t.io)
                                 : io_.readFile(handle_, t.bytes.data(), count, &t.io);
    const qdx::IoResult result = await(started);
    // Only a transfer that has ended may hand its bytes to the caller.
    if (!writing && !result.lost) {
        std::copy_n(t.bytes.data(), std::min(result.moved, size), target);
    }
    return result;
}

qdx::IoResult HandlePort::await(BOOL started) {
    if (started) {
        return ended();
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_MORE_DATA) {
        // A reply longer than asked for: its first bytes did arrive, the rest is lost.
        return {false, static_cast<std::size_t>(current_->io.InternalHigh)};
    }
    if (error != ERROR_IO_PENDING) {
        return {};
    }
    const HANDLE done = current_->done.get();
    if (io_.waitForSingleObject(done, qdx::TransferLimitMs) == WAIT_OBJECT_0) {
        return ended();
    }
    io_.cancelIoEx(handle_, &current_->io);
    if (io_.waitForSingleObject(done, CancelGraceMs) != WAIT_OBJECT_0) {
        abandon();
        return {false, 0, true, true};
    }
    DWORD moved = 0;
    if (io_.getOverlappedResult(handle_, &current_->io, &moved, FALSE)) {
        return {true, moved}; // it finished as the limit ran out
    }
    return {false, moved, true};
}

qdx::IoResult HandlePort::ended() {
    DWORD moved = 0;
    const BOOL ok = io_.getOverlappedResult(handle_, &current_->io, &moved, FALSE);
    return {ok != FALSE, moved};
}

void HandlePort::abandon() {
    // The driver may still write the OVERLAPPED, signal the event and fill the
    // bytes at any later time: none of them may be freed or reused. They are kept
    // here, deliberately never freed, for as long as the process lives.
    static auto* const parked = new std::vector<std::unique_ptr<Transfer>>();
    parked->push_back(std::move(current_));
    lost_ = true;
}

} // namespace qdx::win
