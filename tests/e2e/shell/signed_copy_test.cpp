// The copy of the program the build signs the way a release is signed (Authenticode,
// SHA-256, a throwaway certificate): the signature appended to the file must not keep
// it from starting, and the window shows the adaptor as the unsigned program does.
#include <windows.h>

#include <imagehlp.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "shell_fixture.h"
#include "window_probe.h"

namespace qdx::e2e::shell {
namespace {

// The PKCS#7 signatures in the file's certificate table, as Windows reads it.
testing::AssertionResult HasAuthenticodeSignature(const std::wstring& path) {
    const win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return testing::AssertionFailure() << "cannot open it, error " << ::GetLastError();
    }
    DWORD count = 0;
    if (!::ImageEnumerateCertificates(file.get(), CERT_SECTION_TYPE_ANY, &count, nullptr, 0)) {
        return testing::AssertionFailure()
               << "ImageEnumerateCertificates failed, error " << ::GetLastError();
    }
    for (DWORD i = 0; i < count; ++i) {
        WIN_CERTIFICATE header{};
        if (::ImageGetCertificateHeader(file.get(), i, &header) &&
            header.wCertificateType == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << count << " certificates, none a PKCS#7 signature";
}

using SignedCopyTest = ShellTest;

TEST_F(SignedCopyTest, StartsAndShowsTheAdaptor) {
    const std::wstring exe = binPath(L"signed\\quillodex-upgrade.exe");
    ASSERT_TRUE(HasAuthenticodeSignature(exe)) << "the signed copy";

    ASSERT_NO_FATAL_FAILURE(startShown({}, {}, exe)) << "the signed copy";
    EXPECT_TRUE(waitForPresent(window, L"V300R")) << *readConnectionView(window);
    ASSERT_NO_FATAL_FAILURE(finish());
}

} // namespace
} // namespace qdx::e2e::shell
