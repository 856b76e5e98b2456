/*
 * Converts in two passes, the first measuring and the second filling; a failed pass yields an
 * empty string.
 */
#include "wide_text.h"

#include <climits>

namespace qdx::win {

std::wstring widen(std::string_view text, UINT codePage) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int inLength = static_cast<int>(text.size());
    // With an explicit length, `text` needs no terminator and `needed` counts none: three ASCII
    // letters give 3.
    const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), inLength, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written =
        ::MultiByteToWideChar(codePage, 0, text.data(), inLength, wide.data(), needed);
    if (written != needed) {
        return {};
    }
    return wide;
}

} // namespace qdx::win
