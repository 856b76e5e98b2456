/*
 * Compares only the programmed pages; bytes after them are ignored.
 */
#include "image_check.h"

#include <algorithm>

namespace qdx {

bool programmedPagesMatch(std::span<const std::uint8_t> fileBytes,
                          std::span<const std::uint8_t> embeddedImage) {
    // Checked first: std::equal would read past a shorter span.
    if (fileBytes.size() < ProgrammedSize || embeddedImage.size() < ProgrammedSize) {
        return false;
    }
    return std::equal(fileBytes.begin(), fileBytes.begin() + ProgrammedSize, embeddedImage.begin());
}

} // namespace qdx
