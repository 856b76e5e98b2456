/*
 * Lists the device paths of one interface class, then opens such a path and moves bytes through
 * the handle with blocking calls. A path from the listing goes to the open call, and its handle
 * goes to the write and read calls. Failures come back as values beside the Win32 error code, so a
 * test can assert on them.
 */
#include "test_host.h"

#include <setupapi.h>

#include "hid_device_controller.h"

namespace qdx::test {

namespace {

const GUID AdaptorClass = {
    0x1B65BEDD, 0x1D6A, 0x11D6, {0x80, 0x7D, 0x82, 0xB3, 0xDA, 0xB6, 0xC6, 0x25}};

// Linked directly here: the test reads what any program would see.
const qdx::win::SetupApi SystemSetupApi{&SetupDiGetClassDevsA, &SetupDiEnumDeviceInterfaces,
                                        &SetupDiGetDeviceInterfaceDetailA,
                                        &SetupDiDestroyDeviceInfoList};

} // namespace

std::vector<std::string> interfacePaths() {
    std::vector<std::string> paths;
    const qdx::win::unique_hdevinfo devices(qdx::win::device_info_set{
        &SystemSetupApi, SetupDiGetClassDevsA(&AdaptorClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)});
    if (!devices) {
        return paths;
    }
    const HDEVINFO set = devices.get().set;
    for (DWORD member = 0;; ++member) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // Any failure ends the walk, not just running out of members, so the paths gathered so far
        // are still returned.
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &AdaptorClass, member, &data)) {
            break;
        }
        DWORD size = 0;
        // Called without a buffer just to learn the size: the path's length varies by device.
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
        std::vector<std::uint8_t> block(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (size >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) &&
            SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, &size, nullptr)) {
            paths.emplace_back(detail->DevicePath);
        } else {
            // A placeholder keeps the list aligned with the member numbers: if member 1 fails,
            // member 2 is still at index 2.
            paths.emplace_back("<detail failed>");
        }
    }
    return paths;
}

Opened openDevice(const std::string& path) {
    Opened opened;
    opened.handle.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    if (!opened.handle) {
        // Read at once, before another API call can overwrite the thread's last error.
        opened.error = GetLastError();
    }
    return opened;
}

Transfer writeBlock(HANDLE device, const Bytes& bytes) {
    Transfer transfer;
    transfer.ok = WriteFile(device, bytes.data(), static_cast<DWORD>(bytes.size()), &transfer.count,
                            nullptr) != 0;
    if (!transfer.ok) {
        transfer.error = GetLastError();
    }
    return transfer;
}

Transfer readBlock(HANDLE device, std::size_t size) {
    Transfer transfer;
    transfer.data.resize(size);
    transfer.ok = ReadFile(device, transfer.data.data(), static_cast<DWORD>(size), &transfer.count,
                           nullptr) != 0;
    if (!transfer.ok) {
        transfer.error = GetLastError();
    }
    // Trims to what arrived: asking for 64 bytes and getting 10 leaves 10, and a failed read
    // leaves none.
    transfer.data.resize(transfer.ok ? transfer.count : 0);
    return transfer;
}

Bytes versionQuery() {
    // The address is spelled out only to reach the third argument, which is 1 here instead of its
    // default 0.
    return packet(qdx::test::kQueryVersion, 0, 1);
}

} // namespace qdx::test
