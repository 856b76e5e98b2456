/*
 * Writes and deletes the registry entries of numbered adaptors under HKLM. Small helpers build the
 * key paths from the index, so registering and unregistering reach the same keys. Errors travel as
 * text, where an empty string means success, and registerInterface stops at the first one.
 * removeAllInterfaces works without an index and finds entries by their name prefix.
 */
#include "device_registry.h"

#include "unique_any.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qdx::sim {

namespace {

constexpr const char* EnumRoot = "System\\CurrentControlSet\\Enum\\QDXSIM";
// The "##?#" stands for the "\\?\" of a device path: a key name cannot contain backslashes, so '#'
// replaces them.
constexpr const char* InterfacePrefix = "##?#QDXSIM#DEVICE#";

// Zero-padded to four digits, so index 1 gives "0001"; registering, deleting and the link name all
// depend on this same form.
std::string instanceNumber(int index) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

std::string classKey() {
    return std::string("System\\CurrentControlSet\\Control\\DeviceClasses\\") +
           AdaptorInterfaceClass;
}

std::string enumKey(int index) {
    return std::string(EnumRoot) + "\\DEVICE\\" + instanceNumber(index);
}

std::string interfaceKey(int index) {
    return classKey() + "\\" + InterfacePrefix + instanceNumber(index) + "#" +
           AdaptorInterfaceClass;
}

std::string failure(const std::string& what, LSTATUS status) {
    return what + " failed with " + std::to_string(status);
}

std::string setValue(const std::string& key, const char* name, DWORD type, const void* data,
                     DWORD size) {
    win::unique_hkey handle;
    // Opens the key if it exists and otherwise creates it along with any missing parents, so
    // registering again just overwrites the values.
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, handle.put(), nullptr);
    if (status != ERROR_SUCCESS) {
        return failure("creating HKLM\\" + key, status);
    }
    status = RegSetValueExA(handle.get(), name, 0, type, static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS) {
        return failure("setting " + std::string(name) + " in HKLM\\" + key, status);
    }
    return {};
}

std::string setString(const std::string& key, const char* name, const std::string& value) {
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    return setValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// A key that is already gone is not a failure.
std::string deleteTree(const std::string& key) {
    const LSTATUS status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    return failure("deleting HKLM\\" + key, status);
}

} // namespace

std::string interfaceLinkName(int index) {
    return "qdxsim#device#" + instanceNumber(index) + "#" + AdaptorInterfaceClass;
}

// Each step runs only if the one before succeeded. A failure leaves the earlier entries in place;
// unregisterInterface or removeAllInterfaces clears them.
std::string registerInterface(int index) {
    std::string error = setString(enumKey(index), "ClassGUID", AdaptorInterfaceClass);
    if (error.empty()) {
        error = setString(interfaceKey(index), "DeviceInstance",
                          "QDXSIM\\DEVICE\\" + instanceNumber(index));
    }
    // The "Linked" value comes last, after the device instance it belongs to has been written.
    if (error.empty()) {
        const DWORD linked = 1;
        error = setValue(interfaceKey(index) + "\\#\\Control", "Linked", REG_DWORD, &linked,
                         sizeof linked);
    }
    return error;
}

std::string unregisterInterface(int index) {
    // The interface key first: without it the adaptor is absent at once.
    std::string error = deleteTree(interfaceKey(index));
    // Runs even if the first delete failed, so as much as possible is removed; the first error is
    // the one returned.
    const std::string enumError = deleteTree(enumKey(index));
    return error.empty() ? enumError : error;
}

std::string removeAllInterfaces() {
    // Names are collected first and deleted after the loop, because deleting subkeys during the
    // enumeration would shift the indexes and skip some. The inner scope closes the class key
    // before the deletes begin.
    std::vector<std::string> stale;
    {
        win::unique_hkey classes;
        const LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKey().c_str(), 0,
                                             KEY_ENUMERATE_SUB_KEYS, classes.put());
        if (status == ERROR_SUCCESS) {
            char name[256];
            for (DWORD i = 0;; ++i) {
                // Reset on each round, since the call replaces the buffer size with the length of
                // the name found.
                DWORD size = sizeof name;
                if (RegEnumKeyExA(classes.get(), i, name, &size, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS) {
                    break;
                }
                // Registry key names ignore case, so the comparison does too; other devices'
                // interfaces in this class do not match and stay.
                if (_strnicmp(name, InterfacePrefix, std::strlen(InterfacePrefix)) == 0) {
                    stale.emplace_back(name);
                }
            }
        } else if (status != ERROR_FILE_NOT_FOUND) {
            return failure("opening HKLM\\" + classKey(), status);
        }
    }
    for (const auto& name : stale) {
        if (auto error = deleteTree(classKey() + "\\" + name); !error.empty()) {
            return error;
        }
    }
    return deleteTree(EnumRoot);
}

} // namespace qdx::sim
