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

qdx::IoResult HandlePort::write(const std::uint8_t* data, std::size_t size) {
    if (!fitsOneCall(size)) {
        return {};
    }
    DWORD written = 0;
    const BOOL ok = ::WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr);
    return {ok != FALSE, written};
}

qdx::IoResult HandlePort::read(std::uint8_t* data, std::size_t size) {
    if (!fitsOneCall(size)) {
        return {};
    }
    DWORD got = 0;
    const BOOL ok = ::ReadFile(handle_, data, static_cast<DWORD>(size), &got, nullptr);
    return {ok != FALSE, got};
}

} // namespace qdx::win
