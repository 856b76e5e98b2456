/*
 * Puts facts about the program, Windows and the adaptor link into the support log, through a
 * LogSink the caller passes in. Nothing is kept between calls. The start lines draw on helpers
 * that look up system functions at run time and settle for a plainer text when one is absent or
 * fails, so that costs detail in the log and not the start itself.
 */
#include "program_log.h"

#include "firmware_file.h"
#include "qdx_version.h"
#include "sha256.h"
#include "system_library.h"
#include "texts.h"

namespace qdx::app {

namespace {

// A machine without a name here keeps its decimal number: 0x01C4 reads "machine 452".
std::string machineName(USHORT machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "x86";
    case IMAGE_FILE_MACHINE_AMD64:
        return "x64";
    case 0xAA64: // IMAGE_FILE_MACHINE_ARM64
        return "ARM64";
    case IMAGE_FILE_MACHINE_UNKNOWN:
        return "native";
    default:
        return "machine " + std::to_string(machine);
    }
}

// RtlGetVersion tells the truth whatever the manifest declares.
std::string windowsVersion() {
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get =
        qdx::win::procAddress<GetVersionFn>(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // RtlGetVersion returns an NTSTATUS, where 0 is success, unlike the BOOL calls below.
    if (get == nullptr || get(&info) != 0) {
        return "Windows version unknown";
    }
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + " build " + std::to_string(info.dwBuildNumber);
}

// WOW64 or emulation, from IsWow64Process2 where Windows has it.
std::string processKind() {
    const std::string bits = sizeof(void*) == 8 ? "64-bit process" : "32-bit process";
    using Wow64Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const auto wow64 =
        qdx::win::procAddress<Wow64Fn>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2");
    USHORT process = 0;
    USHORT native = 0;
    // A call that fails takes the same way as a missing function, since process and native then
    // hold nothing usable.
    if (wow64 == nullptr || !wow64(::GetCurrentProcess(), &process, &native)) {
        using OldWow64Fn = BOOL(WINAPI*)(HANDLE, BOOL*);
        const auto old = qdx::win::procAddress<OldWow64Fn>(::GetModuleHandleW(L"kernel32.dll"),
                                                           "IsWow64Process");
        BOOL under = FALSE;
        if (old != nullptr && old(::GetCurrentProcess(), &under)) {
            return bits + (under ? ", under WOW64" : ", not under WOW64");
        }
        return bits + ", WOW64 unknown";
    }
    // UNKNOWN here means no WOW64, which includes an x64 program emulated on ARM64: "64-bit
    // process, not under WOW64, on ARM64".
    if (process == IMAGE_FILE_MACHINE_UNKNOWN) {
        return bits + ", not under WOW64, on " + machineName(native);
    }
    return bits + ", under WOW64 as " + machineName(process) + " on " + machineName(native);
}

} // namespace

void logStart(qdx::LogSink& log) {
    log.writeLine(std::string(qdx::ApplicationTitle) + " V" QDX_VERSION_TEXT " starts");
    const std::span<const std::uint8_t> image = embeddedImage();
    log.writeLine("image carried: " + std::to_string(image.size()) + " bytes, SHA-256 " +
                  qdx::sha256Hex(image));
    log.writeLine(windowsVersion() + ", " + processKind());
}

void logSearch(qdx::LogSink& log, const qdx::win::AdaptorSearch& search) {
    // The old handle's line goes first, so the log keeps the order of close and search.
    if (search.closedOpenHandle) {
        logClose(log, "a new search");
    }
    std::string line = std::string("adaptor search: ") + search.outcome;
    if (!search.devicePath.empty()) {
        line += ", " + search.devicePath;
    }
    // The error is the one stored in the search, so the line written above cannot change it.
    log.writeLine(line + " (error " + std::to_string(search.error) + ")");
}

void logClose(qdx::LogSink& log, const char* why) {
    log.writeLine(std::string("adaptor handle closed: ") + why);
}

// A failure is logged with the thread's last error, so call this straight after the query, before
// anything else can replace that value.
void logVersion(qdx::LogSink& log, const std::optional<std::string>& version) {
    log.writeLine(version ? "version read: " + *version
                          : std::string("version query failed (error ") +
                                std::to_string(::GetLastError()) + ")");
}

} // namespace qdx::app
