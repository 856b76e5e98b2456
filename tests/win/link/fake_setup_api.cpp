/*
 * Stands in for the four SetupAPI calls used to find the adaptor's interface, so that each can be
 * made to succeed or fail by script. fakeSetupApi stores the script, clears the record of calls
 * and hands out a table of the fake functions; code given that table then runs against them. Each
 * fake notes its arguments before it answers, and fakeSetupCalls gives the notes back. All of this
 * is state shared by the whole process, so one script is in force at a time.
 */
#include "fake_setup_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adaptor_link.h"

using qdx::win::AdaptorInterfaceGuid;

namespace qdx::test {
namespace {

FakeSetupScript script;
FakeSetupCalls calls;
// The record passed to the last enumeration; the detail calls must pass the same address again to
// count as right.
SP_DEVICE_INTERFACE_DATA* enumeratedRecord = nullptr;

bool isAdaptorClass(const GUID* guid) {
    return guid != nullptr && std::memcmp(guid, &AdaptorInterfaceGuid, sizeof(GUID)) == 0;
}

HDEVINFO WINAPI fakeGetClassDevs(const GUID* guid, PCSTR enumerator, HWND parent, DWORD flags) {
    ++calls.getClassDevs;
    // Overwritten by each call, as are the other argument notes, so they describe the last call
    // while the counters cover them all.
    calls.classDevsArgsRight =
        isAdaptorClass(guid) && enumerator == nullptr && parent == nullptr && flags == 0x12;
    if (!script.giveSet) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return fakeDeviceSet();
}

BOOL WINAPI fakeEnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* guid, DWORD index,
                               PSP_DEVICE_INTERFACE_DATA record) {
    ++calls.enumInterfaces;
    // A wrong argument is only noted here; the answer still follows the script.
    calls.enumArgsRight = set == fakeDeviceSet() && device == nullptr && isAdaptorClass(guid) &&
                          index == 0 && record != nullptr;
    // Taken before the record is filled in, so it is the size the caller set.
    calls.interfaceRecordSize = record != nullptr ? record->cbSize : 0;
    enumeratedRecord = record;
    if (!script.giveInterface) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    record->InterfaceClassGuid = AdaptorInterfaceGuid;
    record->Flags = SPINT_ACTIVE;
    return TRUE;
}

BOOL WINAPI fakeGetDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA record,
                          PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                          PDWORD requiredSize, PSP_DEVINFO_DATA device) {
    const bool commonArgsRight = set == fakeDeviceSet() && record == enumeratedRecord &&
                                 record != nullptr && device == nullptr && requiredSize != nullptr;
    // A null buffer marks the size query, which fails with ERROR_INSUFFICIENT_BUFFER even when all
    // goes well, as the real call does. The size it reports comes from the script and need not fit
    // the path.
    if (detail == nullptr) {
        ++calls.sizeQueries;
        calls.sizeQueryArgsRight = commonArgsRight && detailSize == 0;
        *requiredSize = script.reportedSize;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ++calls.detailQueries;
    calls.detailRecordSize = detail->cbSize;
    calls.detailBufferSize = detailSize;
    if (!commonArgsRight) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // As the platform does: any record size but its own is refused.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        ::SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Checked after the record size, so a scripted error is seen only by a caller that passed the
    // right cbSize.
    if (!script.detailSucceeds) {
        *requiredSize = script.sizeAfterFailure;
        ::SetLastError(script.detailError);
        return FALSE;
    }
    const std::size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    // The text starts at DevicePath, not at the end of the padded structure, and needs its
    // terminating null: with an offset of 4, a path of 10 characters takes 15 bytes.
    if (detailSize < pathOffset + script.devicePath.size() + 1) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, script.devicePath.c_str(), script.devicePath.size() + 1);
    return TRUE;
}

BOOL WINAPI fakeDestroy(HDEVINFO set) {
    ++calls.destroys;
    calls.destroyedTheSet = set == fakeDeviceSet();
    return TRUE;
}

} // namespace

HDEVINFO fakeDeviceSet() {
    // Only compared, never dereferenced; it must differ from INVALID_HANDLE_VALUE, which reports
    // failure.
    return reinterpret_cast<HDEVINFO>(static_cast<std::uintptr_t>(0x5E7));
}

// Call it afresh for each scenario, since this is what clears the counters.
qdx::win::SetupApi fakeSetupApi(const FakeSetupScript& newScript) {
    script = newScript;
    calls = FakeSetupCalls{};
    enumeratedRecord = nullptr;
    qdx::win::SetupApi api;
    api.GetClassDevs = &fakeGetClassDevs;
    api.EnumDeviceInterfaces = &fakeEnumInterfaces;
    api.GetDeviceInterfaceDetail = &fakeGetDetail;
    api.DestroyDeviceInfoList = &fakeDestroy;
    return api;
}

// A reference to the live record: later calls change it, and the next fakeSetupApi resets it.
const FakeSetupCalls& fakeSetupCalls() {
    return calls;
}

} // namespace qdx::test
