/*
 * Models the flash cells as one flat array, in which page p starts at byte p * PageSize. Page
 * numbers are not checked, so callers must keep them below FirmwarePageCount.
 */
#include "flash_memory.h"

#include <algorithm>

namespace qdx::sim {

FlashBytes oldFirmwarePattern() {
    FlashBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Varies inside a page and from page to page, and is never 0xFF.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / PageSize) % 0xFF);
    }
    return bytes;
}

void FlashMemory::erase(std::size_t page) {
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(page * PageSize), PageSize, 0xFF);
}

void FlashMemory::program(std::size_t page, std::span<const std::uint8_t, PageSize> data) {
    auto* cell = bytes_.data() + page * PageSize;
    // Without an erase first, old zero bits stay: 0xF0 programmed with 0x3C becomes 0x30.
    for (std::size_t i = 0; i < PageSize; ++i) {
        cell[i] = static_cast<std::uint8_t>(cell[i] & data[i]);
    }
}

std::span<const std::uint8_t, PageSize> FlashMemory::page(std::size_t page) const {
    return std::span<const std::uint8_t, PageSize>(bytes_.data() + page * PageSize, PageSize);
}

} // namespace qdx::sim
