/*
 * Finds the firmware image in the module's resources and checks a file's pages against it.
 * readVerifiedPages takes an open handle and releases pages only after they match. Each check
 * looks the resource up again.
 */
#include "firmware_file.h"

#include <span>

#include "image_check.h"

namespace qdx::app {

std::span<const std::uint8_t> embeddedImage() {
    HMODULE self = ::GetModuleHandleA(nullptr);
    HRSRC info = ::FindResourceA(self, FirmwareResourceName, FirmwareResourceType);
    if (info == nullptr) {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(self, info);
    const DWORD size = ::SizeofResource(self, info);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return {};
    }
    // Resource memory lives as long as the module, so nothing is freed.
    return {static_cast<const std::uint8_t*>(bytes), size};
}

qdx::win::unique_hfile openTemporaryImage() {
    return qdx::win::unique_hfile(::CreateFileA(TemporaryImagePath, GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
}

std::optional<ProgrammedPages> readVerifiedPages(HANDLE file) {
    ProgrammedPages pages{};
    std::size_t have = 0;
    // Reads continue from the handle's current position, so it must stand at the start.
    for (std::size_t k = 0; k < qdx::FirmwarePageCount; ++k) {
        DWORD read = 0;
        if (!::ReadFile(file, pages.data() + have, static_cast<DWORD>(qdx::PageSize), &read,
                        nullptr)) {
            return std::nullopt;
        }
        have += read;
        // After 2 full pages and 100 bytes, have is 2 * PageSize + 100, so no zero padding is
        // compared.
        if (read != qdx::PageSize) {
            break;
        }
    }
    if (!qdx::programmedPagesMatch(std::span<const std::uint8_t>(pages.data(), have),
                                   embeddedImage())) {
        return std::nullopt;
    }
    return pages;
}

} // namespace qdx::app
