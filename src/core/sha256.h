#pragma once
// SHA-256 (FIPS 180-2), for naming the image the program carries in its log.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qdx {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);

// Lower-case hexadecimal, 64 characters.
std::string sha256Hex(std::span<const std::uint8_t> data);

} // namespace qdx
