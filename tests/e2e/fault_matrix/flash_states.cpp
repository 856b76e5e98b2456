/*
 * Supplies the two reference flash contents and sorts a flash dump by comparing it with them. Both
 * are built on first use and kept in function-local statics, so callers share one copy by
 * reference. A firmware file that is missing or too short throws instead of giving a partial
 * reference.
 */
#include "flash_states.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "e2e_support.h"
#include "uidrive.h"
#include "wire_bytes.h"

namespace qdx::e2e::fault_matrix {
namespace {

constexpr std::size_t ProgrammedSize = qdx::test::kProgrammedPages * qdx::test::kPageSize;

} // namespace

const Bytes& programmedImage() {
    static const Bytes image = [] {
        auto bytes = qdx::e2e::readFileBytes(qdx::uidrive::winePathFromUnix(QDX_FIRMWARE_FILE));
        if (!bytes || bytes->size() < ProgrammedSize) {
            throw std::runtime_error("cannot read the firmware image " QDX_FIRMWARE_FILE);
        }
        // Only the programmed pages count, so anything the file holds beyond them is cut off.
        bytes->resize(ProgrammedSize);
        return *bytes;
    }();
    return image;
}

const Bytes& oldFlash() {
    static const Bytes flash = [] {
        Bytes bytes(ProgrammedSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Values run from 0 to 250, never 0xFF as in erased flash; i = 8 gives 259 % 251 = 8.
            bytes[i] = static_cast<std::uint8_t>((i * 31 + 11) % 251);
        }
        return bytes;
    }();
    return flash;
}

std::wstring oldFlashFile(const wchar_t* name) {
    const std::wstring path = qdx::e2e::outPath(name);
    std::ofstream(qdx::uidrive::toUtf8(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(oldFlash().data()),
               static_cast<std::streamsize>(oldFlash().size()));
    return path;
}

std::string flashClass(const std::optional<Bytes>& flash) {
    if (!flash) {
        return "missing";
    }
    // Vectors compare by length too, so a truncated dump is "changed".
    if (*flash == programmedImage()) {
        return "image";
    }
    return *flash == oldFlash() ? "untouched" : "changed";
}

} // namespace qdx::e2e::fault_matrix
