#pragma once
// The adaptor's firmware area as flash: an erase sets a page to 0xFF, programming
// can only clear bits (new = old AND data).
#include "geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qdx::sim {

inline constexpr std::size_t FlashSize = FirmwarePageCount * PageSize;
using FlashBytes = std::array<std::uint8_t, FlashSize>;

// What an adaptor holds before anyone upgrades it: recognisably not erased.
FlashBytes oldFirmwarePattern();

class FlashMemory {
  public:
    explicit FlashMemory(const FlashBytes& initial) : bytes_(initial) {}

    void erase(std::size_t page);
    void program(std::size_t page, std::span<const std::uint8_t, PageSize> data);

    const FlashBytes& bytes() const { return bytes_; }
    std::span<const std::uint8_t, PageSize> page(std::size_t page) const;

  private:
    FlashBytes bytes_;
};

} // namespace qdx::sim
