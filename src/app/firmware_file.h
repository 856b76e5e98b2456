#pragma once
// The temporary copy of the firmware image, and the check that it really is the
// image this program carries before anything reaches the adaptor.
#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "geometry.h"
#include "run_seams.h"
#include "texts.h"
#include "unique_any.h"

namespace qdx::app {

inline constexpr const char* FirmwareResourceName = "U";
inline constexpr const char* FirmwareResourceType = "QDX";

using qdx::ProgrammedPages;

// The image as the program file carries it, read in place; empty without it.
std::span<const std::uint8_t> embeddedImage();

// Opens the temporary file for reading while refusing writers, so that nobody can
// change it between the check and the end of the upgrade. Invalid when it cannot
// be opened (it is missing, or another process has it open for writing).
qdx::win::unique_hfile openTemporaryImage();

// Reads pages 0..12 from the start of the file, one page per read, and returns
// them only when the file held all 13 and they equal the embedded image's.
std::optional<ProgrammedPages> readVerifiedPages(HANDLE file);

} // namespace qdx::app
