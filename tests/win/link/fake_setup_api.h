#pragma once
// A SetupApi whose four operations are test functions: they check the arguments
// the discovery passes and play the outcomes a real system rarely gives on demand
// (a failing detail query, a device that vanished before the size query).
#include <windows.h>

#include <string>

#include "hid_device_controller.h"

namespace qdx::test {

struct FakeSetupScript {
    bool giveSet = true;
    bool giveInterface = true;
    DWORD reportedSize = 90; // what the size query reports
    bool detailSucceeds = false;
    DWORD detailError = ERROR_INSUFFICIENT_BUFFER;
    DWORD sizeAfterFailure = 90; // what the failed detail query leaves in the size
    std::string devicePath{};    // copied into the record when the detail query succeeds
};

struct FakeSetupCalls {
    int getClassDevs = 0;
    bool classDevsArgsRight = false; // adaptor class, no enumerator, no window, 0x12
    int enumInterfaces = 0;
    bool enumArgsRight = false;    // the set, no device record, adaptor class, member 0
    DWORD interfaceRecordSize = 0; // cbSize seen by the enumeration
    int sizeQueries = 0;
    bool sizeQueryArgsRight = false; // the set, the enumerated record, no detail record, 0
    int detailQueries = 0;
    DWORD detailRecordSize = 0; // cbSize of the record seen by the detail query
    DWORD detailBufferSize = 0; // size passed with it
    int destroys = 0;
    bool destroyedTheSet = false;
};

// Installs the script, clears the record of calls and returns the bound fake.
qdx::win::SetupApi fakeSetupApi(const FakeSetupScript& script);
const FakeSetupCalls& fakeSetupCalls();

// The set handle the fake hands out.
HDEVINFO fakeDeviceSet();

} // namespace qdx::test
