#pragma once
// Windows' removal query for the program's open adaptor, sent from a test: the
// handle value the program holds, found from the outside, and the record Windows
// sends with the query.
#include <windows.h>

#include <dbt.h>

namespace qdx::e2e {

// The program's adaptor handle, as the program sees it: the one handle of its process
// whose pipe the simulator serves. Windows fills dbch_handle with the same value from
// the program's registration; a test outside the system finds it by looking.
HANDLE findAdaptorHandle(HANDLE program, DWORD simulatorPid);

// The record of a query about `handle`.
DEV_BROADCAST_HANDLE removalRecordOf(HANDLE handle);

} // namespace qdx::e2e
