#pragma once
// The Windows calls an overlapped transfer is made of, behind one narrow seam:
// the program uses the system's, the tests a driver that misbehaves on demand.
#include <windows.h>

namespace qdx::win {

class OverlappedIo {
  public:
    virtual ~OverlappedIo() = default;
    // A manual-reset event, not signalled; 0 on failure.
    virtual HANDLE createEvent() = 0;
    virtual BOOL writeFile(HANDLE file, const void* data, DWORD size, OVERLAPPED* io) = 0;
    virtual BOOL readFile(HANDLE file, void* data, DWORD size, OVERLAPPED* io) = 0;
    virtual DWORD waitForSingleObject(HANDLE object, DWORD milliseconds) = 0;
    virtual BOOL cancelIoEx(HANDLE file, OVERLAPPED* io) = 0;
    virtual BOOL getOverlappedResult(HANDLE file, OVERLAPPED* io, DWORD* moved, BOOL wait) = 0;
};

// WriteFile, ReadFile, WaitForSingleObject, CancelIoEx, GetOverlappedResult, CreateEvent.
OverlappedIo& systemOverlappedIo();

} // namespace qdx::win
