#pragma once
// What the adaptor's flash holds before and after a row: the image the build
// embedded and the "old firmware" each row starts from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdx::e2e::fault_matrix {

using Bytes = std::vector<std::uint8_t>;

// The programmed pages of the firmware image, from the file the build embedded,
// not from the program.
const Bytes& programmedImage();

// The adaptor's content before each run: neither the image nor erased flash.
const Bytes& oldFlash();

// Writes oldFlash() to a file of the given name in the e2e output folder, for the
// simulator's --flash-in; returns its path.
std::wstring oldFlashFile(const wchar_t* name);

// "image", "untouched", "changed" or "missing".
std::string flashClass(const std::optional<Bytes>& flash);

} // namespace qdx::e2e::fault_matrix
