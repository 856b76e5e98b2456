/*
 * Turns each stage of a run, from the program's start to its exit code, into lines of the support
 * log. The functions keep no state: they format what the caller hands over and write it to the
 * given LogSink at once, so the order of calls is the order of the log. Two of them also ask
 * Windows: logVersion reads the last error, and logImageRemoval looks at the disk.
 */
#include "run_log.h"

#include "firmware_file.h"
#include "qdx_version.h"
#include "sha256.h"
#include "system_library.h"
#include "texts.h"

namespace qdx::app {

namespace {

// Numbers without a name are written in decimal, so an unexpected machine can still be identified
// from the log.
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
    // RtlGetVersion goes by this size to know which structure it was given, so it must be set
    // before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    if (get == nullptr || get(&info) != 0) {
        return "Windows version unknown";
    }
    // Windows 11 still reports 10.0, so only the build number, 22000 or higher, tells it from
    // Windows 10.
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
    // Both outputs count only after a successful call; otherwise the older function is asked,
    // which knows yes or no but no machine names.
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
    if (process == IMAGE_FILE_MACHINE_UNKNOWN) {
        return bits + ", not under WOW64, on " + machineName(native);
    }
    // A 32-bit x86 program on 64-bit Windows gives "32-bit process, under WOW64 as x86 on x64".
    return bits + ", under WOW64 as " + machineName(process) + " on " + machineName(native);
}

} // namespace

void logStart(qdx::LogSink& log) {
    // The version is joined to its neighbours as adjacent literals, so QDX_VERSION_TEXT must stay
    // a string literal.
    log.writeLine(std::string(qdx::ApplicationTitle) + " V" QDX_VERSION_TEXT " starts");
    const std::span<const std::uint8_t> image = embeddedImage();
    log.writeLine("image carried: " + std::to_string(image.size()) + " bytes, SHA-256 " +
                  qdx::sha256Hex(image));
    log.writeLine(windowsVersion() + ", " + processKind());
}

void logSearch(qdx::LogSink& log, const qdx::win::AdaptorSearch& search) {
    if (search.closedOpenHandle) {
        logClose(log, "a new search");
    }
    // The path is added only when there is one, while the error number is written for a successful
    // search too.
    std::string line = std::string("adaptor search: ") + search.outcome;
    if (!search.devicePath.empty()) {
        line += ", " + search.devicePath;
    }
    log.writeLine(line + " (error " + std::to_string(search.error) + ")");
}

// Writes the line only and touches no handle; `why` completes the sentence after the colon.
void logClose(qdx::LogSink& log, const char* why) {
    log.writeLine(std::string("adaptor handle closed: ") + why);
}

// The number logged is the thread's last error at this moment, so no other system call may come
// between the failed query and this one.
void logVersion(qdx::LogSink& log, const std::optional<std::string>& version) {
    log.writeLine(version ? "version read: " + *version
                          : std::string("version query failed (error ") +
                                std::to_string(::GetLastError()) + ")");
}

// Titles are logged, not windows: of two windows with one title, if one closes and the other
// stays, closeSiblingWindows reports that title as left open only.
void logSiblings(qdx::LogSink& log, const std::vector<std::string>& closed,
                 const std::vector<std::string>& stillOpen) {
    if (closed.empty() && stillOpen.empty()) {
        log.writeLine("sibling applications: none open");
    }
    for (const std::string& title : closed) {
        log.writeLine("sibling application closed: " + title);
    }
    for (const std::string& title : stillOpen) {
        log.writeLine("sibling application left open: " + title);
    }
}

// The error is used only when nothing was written; RunPlatform::write gives 0 otherwise.
void logImagePrepared(qdx::LogSink& log, bool written, DWORD error) {
    log.writeLine(written ? std::string("image file written: ") + TemporaryImagePath
                          : std::string("image file not written, not this run's (error ") +
                                std::to_string(error) + ")");
}

// The caller has one flag for both causes, so a failed opening and a mismatch share a line.
void logImageVerified(qdx::LogSink& log, bool verified) {
    log.writeLine(verified ? "image file read back and verified"
                           : "image file could not be read back or does not match");
}

void logImageRemoval(qdx::LogSink& log) {
    // The path itself is asked, so the line follows from whether the file is still there and not
    // from what an earlier delete returned.
    if (::GetFileAttributesA(TemporaryImagePath) == INVALID_FILE_ATTRIBUTES) {
        log.writeLine("image file deleted");
    } else {
        log.writeLine("image file held by another program: marked for deletion at restart");
    }
}

// The answer's two parts are logged separately: what Windows was told, and what the run does about
// it.
void logEvent(qdx::LogSink& log, qdx::RunEvent event, const qdx::RunAnswer& answer) {
    log.writeLine(std::string("event: ") + qdx::eventName(event) + ", answered " +
                  (answer.agree ? "agree" : "refuse") + ", " + qdx::actionName(answer.action));
}

void logStop(qdx::LogSink& log, qdx::RunStop stop) {
    // Each stop that is logged must set this. A new RunStop value needs its own case, or a null
    // pointer would be appended to the string below.
    const char* why = nullptr;
    switch (stop) {
    case qdx::RunStop::none:
        return;
    case qdx::RunStop::closeAsked:
        why = "a close was asked";
        break;
    case qdx::RunStop::logOffAgreed:
        why = "the session end was agreed";
        break;
    case qdx::RunStop::removalGranted:
        why = "Windows was granted the adaptor";
        break;
    case qdx::RunStop::noAdaptor:
        why = "the adaptor is not open";
        break;
    }
    log.writeLine(std::string("run stopped before the writing: ") + why);
}

void logRunEnded(qdx::LogSink& log, qdx::RunResult result) {
    log.writeLine(std::string("run ended: ") + qdx::resultName(result));
}

void logExit(qdx::LogSink& log, UINT code) {
    log.writeLine("exit code " + std::to_string(code));
}

} // namespace qdx::app
