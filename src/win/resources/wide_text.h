#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace qdx::win {

// `text` in code page `codePage` as UTF-16; bytes the code page does not define
// become the replacement character. Empty when `text` is empty or the code page is
// not installed.
std::wstring widen(std::string_view text, UINT codePage);

} // namespace qdx::win
