/*
 * Finds, by duplicating one candidate value after another, the handle in another process whose
 * pipe a given process serves, and wraps a handle in a device-broadcast record.
 */
#include "removal_records.h"

#include "unique_any.h"

namespace qdx::e2e {

HANDLE findAdaptorHandle(HANDLE program, DWORD simulatorPid) {
    // Handle values are multiples of four, so the search steps by four; one at 0x10000 or above is
    // not found and gives nullptr.
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        win::unique_handle copy;
        if (!::DuplicateHandle(program, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(),
                               copy.put(), 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        ULONG server = 0;
        if (::GetFileType(copy.get()) == FILE_TYPE_PIPE &&
            ::GetNamedPipeServerProcessId(copy.get(), &server) && server == simulatorPid) {
            return reinterpret_cast<HANDLE>(value);
        }
    }
    return nullptr;
}

DEV_BROADCAST_HANDLE removalRecordOf(HANDLE handle) {
    DEV_BROADCAST_HANDLE record{};
    record.dbch_size = sizeof(record);
    record.dbch_devicetype = DBT_DEVTYP_HANDLE;
    record.dbch_handle = handle;
    return record;
}

} // namespace qdx::e2e
