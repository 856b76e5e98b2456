// A copy of the program in a folder that also holds DLLs named like the libraries it
// imports or loads (a Downloads folder with a planted DLL): none of them is loaded,
// and the window works as usual. Wine prefers its own builtin DLLs whatever the
// program does, so the planted names are set to "native, then builtin" for the copy
// (Wine's per-program DllOverrides key; WINEDLLOVERRIDES in a child's environment is
// not honoured when a Wine process starts it), which makes Wine search for them as
// Windows searches for a DLL that is not a KnownDLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "shell_fixture.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

using namespace std::chrono_literals;

std::vector<std::wstring> plantedNames() {
    std::vector<std::wstring> names;
    const std::wstring list = QDX_PLANTED_DLLS;
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(L',', start), list.size());
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

class DllPlantingTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        folder_ = L"C:\\planted-" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS);
        for (const auto& name : plantedNames()) {
            const std::wstring dll = folder_ + L"\\" + name + L".dll";
            ASSERT_TRUE(
                ::CopyFileW(binPath(L"planted\\" + name + L".dll").c_str(), dll.c_str(), FALSE))
                << "cannot plant " << std::string(name.begin(), name.end());
            planted_.push_back(dll);
        }
        // Named as a browser names a second download: the overrides apply to it alone.
        exe_ = folder_ + L"\\" + kCopyName;
        ASSERT_TRUE(::CopyFileW(binPath(L"quillodex-upgrade.exe").c_str(), exe_.c_str(), FALSE));
        loader_ = folder_ + L"\\" + kLoaderCopyName;
        ASSERT_TRUE(::CopyFileW(binPath(L"qdx_bare_loader.exe").c_str(), loader_.c_str(), FALSE));
        for (const wchar_t* program : {kCopyName, kLoaderCopyName}) {
            ASSERT_NO_FATAL_FAILURE(setNativeFirst(program));
        }
    }

    static std::wstring overridesKey(const wchar_t* program) {
        return std::wstring(L"Software\\Wine\\AppDefaults\\") + program + L"\\DllOverrides";
    }

    static void setNativeFirst(const wchar_t* program) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, overridesKey(program).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const win::unique_hkey owned(key);
        static const wchar_t order[] = L"native,builtin";
        for (const auto& name : plantedNames()) {
            ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(order), sizeof(order)),
                      ERROR_SUCCESS);
        }
    }

    // The copy ends before its folder goes.
    void TearDown() override {
        ShellTest::TearDown();
        for (const wchar_t* program : {kCopyName, kLoaderCopyName}) {
            ::RegDeleteKeyW(HKEY_CURRENT_USER, overridesKey(program).c_str());
        }
        for (const auto& dll : planted_) {
            ::DeleteFileW((dll + L".loaded").c_str());
            ::DeleteFileW(dll.c_str());
        }
        ::DeleteFileW(exe_.c_str());
        ::DeleteFileW(loader_.c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }

    static constexpr wchar_t kCopyName[] = L"quillodex-upgrade (1).exe";
    static constexpr wchar_t kLoaderCopyName[] = L"planted-bare-loader.exe";
    std::wstring folder_, exe_, loader_;
    std::vector<std::wstring> planted_;
};

TEST_F(DllPlantingTest, NoPlantedDllIsLoadedAndTheWindowWorks) {
    // Positive control: in this folder and with these settings, a bare-name load
    // does reach every planted DLL, and each leaves its marker.
    {
        ChildOptions piped;
        piped.pipeStdout = true;
        ChildProcess loader(loader_, plantedNames(), piped);
        ASSERT_EQ(loader.readLine(20s), std::optional<std::string>("loaded"));
        ASSERT_EQ(loader.wait(20s), std::optional<DWORD>(0));
    }
    for (const auto& dll : planted_) {
        ASSERT_TRUE(fileExists(dll + L".loaded"))
            << "the unsafe load missed " << std::string(dll.begin(), dll.end());
        ASSERT_TRUE(::DeleteFileW((dll + L".loaded").c_str()));
    }

    ASSERT_NO_FATAL_FAILURE(startShown({}, {}, exe_)) << "the copy did not show its window";
    EXPECT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    // The progress bar's class came from the system's comctl32.
    EXPECT_NE(::FindWindowExW(window, nullptr, L"msctls_progress32", nullptr), nullptr);
    ASSERT_NO_FATAL_FAILURE(finish());

    for (const auto& dll : planted_) {
        EXPECT_FALSE(fileExists(dll + L".loaded"))
            << "loaded: " << std::string(dll.begin(), dll.end());
    }
}

} // namespace
} // namespace qdx::e2e::shell
