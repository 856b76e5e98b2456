#pragma once
// Makes sure the pages about to be programmed are the image the program carries.
#include "geometry.h"

#include <cstdint>
#include <span>

namespace qdx {

// True when `fileBytes` holds at least the programmed pages (ProgrammedSize) and
// they equal the same pages of `embeddedImage`, byte for byte.
bool programmedPagesMatch(std::span<const std::uint8_t> fileBytes,
                          std::span<const std::uint8_t> embeddedImage);

} // namespace qdx
