#pragma once
// The support log's portable parts: where a line goes, how it reads, what each
// file is called and which old files go.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qdx {

// Takes one line of the log: the sink stamps it with the time and writes it through.
// Writing is best effort: a sink never reports a failure to the caller.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void writeLine(std::string_view text) = 0;
};

// A sink that keeps nothing: the program without a log.
class NoLog final : public LogSink {
  public:
    void writeLine(std::string_view /*text*/) override {}
};

struct UtcTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// How many files the log folder keeps, the new one included.
inline constexpr std::size_t KeptLogCount = 10;

// "2026-12-17T23:40:01.123Z text\r\n": one line whatever the text holds; each run
// of line breaks in it becomes " | ".
std::string formatLogLine(const UtcTime& time, std::string_view text);

// "upgrade-20261217-234001-123-p4242.log": names sort as the starts they record.
std::string logFileName(const UtcTime& time, unsigned processId);

// True for the names logFileName gives, and for nothing else in the folder.
bool isLogFileName(std::string_view name);

// The log files among `names` to delete so that `keep` of them, the newest, are
// left. Other names are never chosen.
std::vector<std::string> logsToDelete(std::vector<std::string> names, std::size_t keep);

} // namespace qdx
