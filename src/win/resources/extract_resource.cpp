#include "extract_resource.h"

#include "message_boxes.h"
#include "texts.h"
#include "unique_any.h"
#include "wide_text.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

std::string_view orEmpty(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// From the box's code page, so that the box reads the same whatever the ANSI code page;
// where 936 is not installed, the bytes as the ANSI box would have shown them.
std::wstring chineseText(std::string_view bytes) {
    std::wstring text = qdx::win::widen(bytes, qdx::ResourceBoxCodePage);
    return text.empty() ? qdx::win::widen(bytes, CP_ACP) : text;
}

// Windows does not let CREATE_ALWAYS replace a read-only, hidden or system file. A
// file system that does not enforce the attributes (a process with root rights under
// Wine) would let it, so the rule is also kept here.
bool isProtectedFile(const char* fileName) {
    const DWORD attributes = ::GetFileAttributesA(fileName);
    constexpr DWORD ProtectedAttributes =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & ProtectedAttributes) != 0;
}

// Writes the resource's bytes, in place in the module, to the file in one write.
// The file is closed before it returns, whatever happens, and deleted when it was
// opened but not written whole: part of an image must not stay behind.
bool copyResourceToFile(qdx::win::FileWriter& writer, const char* name, const char* type,
                        const char* fileName, const std::function<void()>& removePartial) {
    // The module that started the process, not a library loaded later.
    const HMODULE module = ::GetModuleHandleA(nullptr);
    const HRSRC info = ::FindResourceA(module, name, type);
    if (info == nullptr) {
        return false;
    }
    // A module's resources stay mapped with it: loading and locking take nothing
    // that needs giving back.
    const HGLOBAL loaded = ::LoadResource(module, info);
    const DWORD size = ::SizeofResource(module, info);
    const void* const bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return false;
    }
    if (fileName == nullptr || isProtectedFile(fileName)) {
        return false;
    }
    qdx::win::unique_hfile file(::CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    DWORD written = 0;
    const bool whole = writer.writeFile(file.get(), bytes, size, &written) && written == size;
    file.reset();
    if (!whole) {
        if (removePartial) {
            removePartial();
        } else {
            ::DeleteFileA(fileName);
        }
    }
    return whole;
}

void showNotFoundBox(const char* name, const char* type) {
    const std::wstring text = chineseText(qdx::ResourceNotFoundBytes) + L"\r\n" +
                              qdx::win::widen(orEmpty(name), CP_ACP) + L"/" +
                              qdx::win::widen(orEmpty(type), CP_ACP);
    qdx::vcl::AppMessageBox(text.c_str(), chineseText(qdx::ResourceErrorCaptionBytes).c_str(),
                            MB_ICONERROR);
}

} // namespace

bool qdx::win::ExtractResource(const char* name, const char* type, const char* fileName,
                               const std::function<void()>& removePartial) noexcept {
    return qdx::win::extractResourceWith(qdx::win::systemFileWriter(), name, type, fileName,
                                         removePartial);
}

qdx::win::FileWriter& qdx::win::systemFileWriter() {
    class SystemWriter final : public FileWriter {
      public:
        BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written) override {
            return ::WriteFile(file, data, size, written, nullptr);
        }
    };
    static SystemWriter writer;
    return writer;
}

bool qdx::win::extractResourceWith(FileWriter& writer, const char* name, const char* type,
                                   const char* fileName,
                                   const std::function<void()>& removePartial) noexcept {
    // Nothing may leave: every failure ends in the box.
    try {
        if (copyResourceToFile(writer, name, type, fileName, removePartial)) {
            return true;
        }
        showNotFoundBox(name, type);
    } catch (...) {
        // Out of memory while building the box: there is nothing left to report with.
    }
    return false;
}
