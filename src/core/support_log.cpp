/*
 * Turns a UtcTime into log lines and log file names, and picks the old files to delete by their
 * names alone, without touching the disk. logFileName and isLogFileName share one fixed layout, so
 * a change to one must be made in the other. logsToDelete relies on that layout's zero-padded
 * fields, which make text order the order in time.
 */
#include "support_log.h"

#include <algorithm>
#include <cstdio>

namespace qdx {
namespace {

constexpr std::string_view Prefix = "upgrade-";
constexpr std::string_view Suffix = ".log";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    // The empty check matters: all_of alone is true for an empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

} // namespace

std::string formatLogLine(const UtcTime& t, std::string_view text) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    std::string line = stamp;
    bool inBreak = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) {
                line += " | ";
            }
            // Stays set through a whole run of breaks, so "a\r\n\r\nb" becomes "a | b" with one
            // separator.
            inBreak = true;
            continue;
        }
        inBreak = false;
        line += c;
    }
    line += "\r\n";
    return line;
}

std::string logFileName(const UtcTime& t, unsigned processId) {
    char name[64];
    std::snprintf(name, sizeof name, "upgrade-%04d%02d%02d-%02d%02d%02d-%03d-p%u.log", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.millisecond, processId);
    return name;
}

bool isLogFileName(std::string_view name) {
    // upgrade-YYYYMMDD-HHMMSS-mmm-p<pid>.log
    if (name.size() < Prefix.size() + 22 + Suffix.size() ||
        name.substr(0, Prefix.size()) != Prefix ||
        name.substr(name.size() - Suffix.size()) != Suffix) {
        return false;
    }
    const std::string_view body =
        name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    // The length check leaves at least 22 characters here: 8 + 1 + 6 + 1 + 3 + 1 + 1 and one digit
    // of the process id, so no index runs past the end.
    return allDigits(body.substr(0, 8)) && body[8] == '-' && allDigits(body.substr(9, 6)) &&
           body[15] == '-' && allDigits(body.substr(16, 3)) && body[19] == '-' && body[20] == 'p' &&
           allDigits(body.substr(21));
}

std::vector<std::string> logsToDelete(std::vector<std::string> names, std::size_t keep) {
    std::erase_if(names, [](const std::string& name) { return !isLogFileName(name); });
    std::sort(names.begin(), names.end());
    if (names.size() <= keep) {
        return {};
    }
    // The oldest names come first, so cutting `keep` from the end leaves those to delete: 12 names
    // with keep 10 leave the first 2.
    names.resize(names.size() - keep);
    return names;
}

} // namespace qdx
