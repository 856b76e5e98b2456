/*
 * Creates a symbolic link in the NT object namespace through NtCreateSymbolicLinkObject, which is
 * looked up in ntdll.dll at run time. createDosDeviceLink() wraps both strings with counted(),
 * makes the call and returns either the open handle or an error text. The caller owns the handle
 * and with it the life of the link.
 */
#include "nt_symlink.h"

#include <winternl.h>

namespace qdx::sim {

namespace {

using CreateSymbolicLinkFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PUNICODE_STRING);

constexpr ACCESS_MASK SymbolicLinkAllAccess = 0xF0001;

// The result borrows the buffer of `text`, which must stay alive and unchanged while it is used.
// Lengths are in bytes without a terminator: 4 characters give 8. They must fit a USHORT.
UNICODE_STRING counted(std::wstring& text) {
    UNICODE_STRING string;
    string.Buffer = text.data();
    string.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    string.MaximumLength = string.Length;
    return string;
}

} // namespace

SymlinkResult createDosDeviceLink(const std::wstring& name, const std::wstring& target) {
    SymlinkResult result;
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) {
        result.error = "ntdll.dll is not loaded";
        return result;
    }
    const auto create = reinterpret_cast<CreateSymbolicLinkFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateSymbolicLinkObject")));
    if (create == nullptr) {
        result.error = "ntdll.dll has no NtCreateSymbolicLinkObject";
        return result;
    }
    std::wstring fullName = L"\\??\\" + name;
    std::wstring fullTarget = target;
    UNICODE_STRING nameString = counted(fullName);
    UNICODE_STRING targetString = counted(fullTarget);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &nameString;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE link = nullptr;
    const LONG status = create(&link, SymbolicLinkAllAccess, &attributes, &targetString);
    // An NTSTATUS below zero is a failure; GetLastError() is not involved.
    if (status < 0) {
        char text[64];
        wsprintfA(text, "NtCreateSymbolicLinkObject failed with 0x%08lX",
                  static_cast<unsigned long>(status));
        result.error = text;
        return result;
    }
    result.link.reset(link);
    return result;
}

} // namespace qdx::sim
