#pragma once
// The temporary copy of the firmware image, and the check that it really is the
// image this program carries before anything reaches the adaptor.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "geometry.h"
#include "texts.h"
#include "unique_any.h"

namespace qdx::app {

inline constexpr const char* FirmwareResourceName = "U";
inline constexpr const char* FirmwareResourceType = "QDX";

using ProgrammedPages = std::array<std::uint8_t, qdx::ProgrammedSize>;

// The image as the program file carries it, read in place; empty without it.
std::span<const std::uint8_t> embeddedImage();

// Opens the temporary file for reading while refusing writers, so that nobody can
// change it between the check and the end of the upgrade. Invalid when it cannot
// be opened (it is missing, or another process has it open for writing).
qdx::win::unique_hfile openTemporaryImage();

// Reads pages 0..12 from the start of the file, one page per read, and returns
// them only when the file held all 13 and they equal the embedded image's.
std::optional<ProgrammedPages> readVerifiedPages(HANDLE file);

// Deletes the temporary file. While another program holds it (a virus scanner, an
// indexer, a backup agent), tries again until `patienceMs` has passed, calling `wait`
// with the time to wait before the next try; then has Windows delete it at the next
// restart. `wait` returns false when the file was dealt with meanwhile (the window
// lets messages in, and a session end deletes or marks it at once): nothing more is
// done. True when the file is gone or marked for deletion.
bool deleteTemporaryImage(DWORD patienceMs, const std::function<bool(DWORD ms)>& wait);

// How long the end of a run waits for another program to let go of the file.
inline constexpr DWORD TemporaryImageReleaseWaitMs = 1500;

} // namespace qdx::app
