#pragma once
// The adaptor's program memory and the firmware image's layout.
#include <cstddef>
#include <cstdint>

namespace qdx {

inline constexpr std::size_t PageSize = 512;
inline constexpr std::uint32_t FirmwareBase = 0xE000;
inline constexpr std::size_t FirmwarePageCount = 13;
inline constexpr std::size_t TestPassCount = 11;

// The image the program carries: 16 pages, of which only the first 13 are programmed.
inline constexpr std::size_t ImageSize = 8192;
inline constexpr std::size_t ProgrammedSize = FirmwarePageCount * PageSize;

constexpr std::uint32_t pageAddress(std::size_t page) {
    return FirmwareBase + static_cast<std::uint32_t>(page * PageSize);
}

} // namespace qdx
