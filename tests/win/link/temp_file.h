#pragma once
// A file in the temporary directory, deleted when the test ends: a device path
// that CreateFileA can really open.
#include <windows.h>

#include <string>

namespace qdx::test {

class TempFile {
  public:
    TempFile() {
        char dir[MAX_PATH] = {};
        char name[MAX_PATH] = {};
        if (::GetTempPathA(MAX_PATH, dir) != 0 && ::GetTempFileNameA(dir, "qdx", 0, name) != 0) {
            path_ = name;
        }
    }
    ~TempFile() {
        if (!path_.empty()) {
            ::DeleteFileA(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace qdx::test
