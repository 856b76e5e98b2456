#pragma once

#include <windows.h>

#include <functional>

namespace qdx::win {

// Copies the resource `name` of type `type` from the program's own module into
// `fileName`, creating the file or replacing its content. A failure (no such
// resource, file not creatable, short write) is reported to the user in the
// application's error box; nothing is thrown. True when this call wrote the whole
// file, so that the caller knows whether the file is its own. A file it created or
// replaced but could not write whole must go before the box: `removePartial` removes
// it, so that a caller can wait for another holder as it does for its own file;
// without one it is deleted at once.
bool ExtractResource(const char* name, const char* type, const char* fileName,
                     const std::function<void()>& removePartial = {}) noexcept;

// The file write, behind one seam: tests force a short write through it.
class FileWriter {
  public:
    virtual ~FileWriter() = default;
    virtual BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written) = 0;
};

// WriteFile, without overlapped I/O.
FileWriter& systemFileWriter();

// ExtractResource with the write given.
bool extractResourceWith(FileWriter& writer, const char* name, const char* type,
                         const char* fileName,
                         const std::function<void()>& removePartial = {}) noexcept;
} // namespace qdx::win
