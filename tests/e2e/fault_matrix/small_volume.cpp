/*
 * Builds and removes the volume with shell scripts run on the Unix side of Wine, whose exit status
 * comes back through a file on C:. The constructor finds the Unix path of C:, mounts the volume
 * and ends with either `mounted_` set or a reason in `failure_`. The methods that run scripts
 * later check `mounted_` first, and the destructor undoes only a mount that succeeded.
 */
#include "small_volume.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e_support.h"
#include "unique_any.h"
#include "uidrive.h"

namespace qdx::e2e::fault_matrix {
namespace {

// Wine's own conversion of a Windows path to the Unix one.
std::string unixPathOf(const wchar_t* windowsPath) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so a null pointer means the test runs on real
    // Windows; the empty string returned then becomes the constructor's failure.
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        return {};
    }
    char* path = toUnix(windowsPath);
    if (path == nullptr) {
        return {};
    }
    // Copied first, because the buffer comes from the process heap and is freed on the next line.
    std::string result(path);
    ::HeapFree(::GetProcessHeap(), 0, path);
    // Callers append "/name", so "/x/c:/" becomes "/x/c:"; the size test keeps a lone "/" from
    // becoming empty, which would read as a failure.
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

} // namespace

SmallVolume::SmallVolume() {
    driveC_ = unixPathOf(L"C:\\");
    if (driveC_.empty()) {
        failure_ = "not running under Wine";
        return;
    }
    mountDir_ = driveC_ + "/qdx-small-volume";
    std::string why;
    if (!shell("mkdir -p '" + mountDir_ + "' && mount -t tmpfs -o size=4k qdx-small '" + mountDir_ +
                   "'",
               why)) {
        failure_ = "cannot mount a 4 KiB volume here (root needed): " + why;
        return;
    }
    mounted_ = true;
}

SmallVolume::~SmallVolume() {
    std::string why;
    const std::string link = driveC_ + "/upgrade.tmp";
    if (mounted_) {
        // Only a symbolic link is removed, so an ordinary file at that path stays. The directory
        // goes only after a successful umount.
        shell("if [ -L '" + link + "' ]; then rm -f '" + link + "'; fi; umount '" + mountDir_ +
                  "' && rmdir '" + mountDir_ + "'",
              why);
    }
}

bool SmallVolume::linkTemporaryFile() {
    std::string why;
    // Whatever earlier use left at either path goes first, since `ln -s` fails on an existing
    // name.
    return mounted_ && shell("rm -rf '" + driveC_ + "/upgrade.tmp' '" + mountDir_ +
                                 "/upgrade.tmp' && : > '" + mountDir_ + "/upgrade.tmp' && ln -s '" +
                                 mountDir_ + "/upgrade.tmp' '" + driveC_ + "/upgrade.tmp'",
                             why);
}

bool SmallVolume::takesOnlyPartOfTheImage() const {
    std::string why;
    const std::string probe = "'" + mountDir_ + "/probe'";
    // With one 4096-byte page free, `head` stops short and `n` is 4096, which passes both tests; 0
    // or 8192 fails. The semicolon lets the script go on after the failed write, and the probe is
    // deleted to give its space back.
    return mounted_ && shell("head -c 8192 /dev/zero > " + probe + "; n=$(wc -c < " + probe +
                                 "); rm -f " + probe + "; [ \"$n\" -gt 0 ] && [ \"$n\" -lt 8192 ]",
                             why);
}

bool SmallVolume::filePresent() const {
    return qdx::e2e::readFileBytes(L"C:\\qdx-small-volume\\upgrade.tmp").has_value();
}

bool SmallVolume::shell(const std::string& script, std::string& why) const {
    // A Unix process started from Wine gives back neither a handle to wait on nor an
    // exit code: it writes its status to a file, which is waited for.
    const std::string status = driveC_ + "/qdx-small-volume.status";
    // A status left by an earlier script would be taken for this one's, so the file is deleted
    // before the start.
    const std::wstring statusPath = L"C:\\qdx-small-volume.status";
    ::DeleteFileW(statusPath.c_str());
    const std::string command =
        "/bin/sh -c \"(" + script + ") >/dev/null 2>&1; echo $? > '" + status + "'\"";
    // CreateProcessW may write into its command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring commandLine = qdx::uidrive::fromUtf8(command);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(L"/bin/sh", commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process)) {
        why = "cannot start /bin/sh (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    // Not waited on (see above): only let go.
    qdx::win::unique_handle(process.hThread).reset();
    qdx::win::unique_handle(process.hProcess).reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto text = qdx::e2e::readFileBytes(statusPath);
        int code = -1;
        // The shell creates the file before `echo` fills it; an empty file gives no number, and
        // the loop tries again.
        if (text &&
            std::sscanf(std::string(text->begin(), text->end()).c_str(), "%d", &code) == 1) {
            ::DeleteFileW(statusPath.c_str());
            why = "status " + std::to_string(code);
            return code == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The script is not stopped at the time limit and may still finish later.
    why = "no status within 10 s";
    return false;
}

} // namespace qdx::e2e::fault_matrix
