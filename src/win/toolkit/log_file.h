#pragma once
// The support log on disk: one UTF-8 file per start of the program in the user's
// local application data, the newest ten kept, every line handed to the system at once.
// A log that cannot be written changes nothing else: its lines go nowhere.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "support_log.h"
#include "unique_any.h"

namespace qdx::vcl {

// The product's folder in the user's local application data; empty when Windows
// names none.
std::wstring supportLogFolder();

class FileLog final : public qdx::LogSink {
  public:
    explicit FileLog(qdx::win::unique_hfile file) : file_(std::move(file)) {}
    void writeLine(std::string_view text) override;

  private:
    qdx::win::unique_hfile file_;
};

// A new log in `folder`, made if missing, with the oldest beyond ten deleted;
// a log that keeps nothing when the folder or the file cannot be made.
std::unique_ptr<qdx::LogSink> openSupportLog(const std::wstring& folder);

// The text of a box as the log keeps it.
std::string utf8FromAnsi(const char* text);
std::string utf8FromWide(const wchar_t* text);

} // namespace qdx::vcl
