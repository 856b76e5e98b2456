/*
 * Turns the configured build and scratch directories into Windows paths, and reads, plants and
 * removes files for the tests. outPath goes through outDir, which creates the scratch directory
 * when needed, so a path from it has an existing parent. plantTemporaryImage first calls
 * removeTemporaryImage, so both work on the same kTemporaryImage path.
 */
#include <algorithm>

#include "e2e_support.h"
#include "uidrive.h"

namespace qdx::e2e {

std::wstring binDir() {
    return uidrive::winePathFromUnix(QDX_BIN_DIR);
}

std::wstring binPath(std::wstring_view exeName) {
    return binDir() + L"\\" + std::wstring(exeName);
}

std::string outDirUnix() {
    return QDX_E2E_OUT_DIR;
}

std::wstring outDir() {
    const std::wstring dir = uidrive::winePathFromUnix(QDX_E2E_OUT_DIR);
    // The parent (the build tree) exists; an existing directory is fine.
    if (!::CreateDirectoryW(dir.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("cannot create the scratch directory " + outDirUnix());
    }
    return dir;
}

std::wstring outPath(std::wstring_view fileName) {
    return outDir() + L"\\" + std::wstring(fileName);
}

PrefixPath prefixPath(std::wstring_view windowsPath) {
    return PrefixPath{std::wstring(windowsPath), uidrive::unixPathFromWindows(windowsPath)};
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::wstring& path) {
    // Sharing read, write and delete lets a file be read while another process still has it open
    // for writing, such as a log.
    win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // Files above 1 GiB (1 << 30 bytes) are refused before any memory is allocated.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (1LL << 30)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        // Reads are capped at 1 MiB, so a file of 2.5 MiB takes at least three. A read of zero
        // bytes before the end means the file shrank, and the result is nullopt, not a buffer
        // padded with zeros.
        const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!::ReadFile(file.get(), bytes.data() + done, want, &got, nullptr) || got == 0) {
            return std::nullopt;
        }
        done += got;
    }
    return bytes;
}

bool fileExists(const std::wstring& path) {
    // A directory counts as existing too.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string screenshot(std::string_view name) {
    // Called for its effect: outDirUnix only returns the text and creates nothing.
    outDir();
    const std::string file = outDirUnix() + "/" + std::string(name) + ".png";
    if (const auto error = uidrive::screenshot(file)) {
        throw std::runtime_error("screenshot " + file + ": " + *error);
    }
    return file;
}

// The attributes are reset first because DeleteFileW refuses a read-only file. Results are
// ignored, as the path may hold a file, a directory or nothing.
void removeTemporaryImage() {
    ::SetFileAttributesW(kTemporaryImage, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(kTemporaryImage);
    ::RemoveDirectoryW(kTemporaryImage);
}

bool plantTemporaryImage(const std::vector<std::uint8_t>& bytes, DWORD attributes) {
    removeTemporaryImage();
    // CREATE_NEW fails if something is still there, so a leftover is never taken for the planted
    // file.
    win::unique_hfile file(::CreateFileW(kTemporaryImage, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    const bool ok = file &&
                    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr) &&
                    written == bytes.size();
    // The handle allows no sharing, so it must be closed before others can open the file.
    file.reset();
    return ok && ::SetFileAttributesW(kTemporaryImage, attributes);
}

} // namespace qdx::e2e
