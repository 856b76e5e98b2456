/*
 * Forwards each call to Windows through one shared object without state; the reason for a failure
 * stays in GetLastError(), to be read before another call changes it.
 */
#include "overlapped_io.h"

namespace qdx::win {
namespace {

class SystemIo final : public OverlappedIo {
  public:
    HANDLE createEvent() override { return ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    BOOL writeFile(HANDLE file, const void* data, DWORD size, OVERLAPPED* io) override {
        // The count pointer is null because the transfer may still be running on return;
        // getOverlappedResult() delivers the count.
        return ::WriteFile(file, data, size, nullptr, io);
    }
    BOOL readFile(HANDLE file, void* data, DWORD size, OVERLAPPED* io) override {
        return ::ReadFile(file, data, size, nullptr, io);
    }
    DWORD waitForSingleObject(HANDLE object, DWORD milliseconds) override {
        return ::WaitForSingleObject(object, milliseconds);
    }
    BOOL cancelIoEx(HANDLE file, OVERLAPPED* io) override { return ::CancelIoEx(file, io); }
    BOOL getOverlappedResult(HANDLE file, OVERLAPPED* io, DWORD* moved, BOOL wait) override {
        return ::GetOverlappedResult(file, io, moved, wait);
    }
};

} // namespace

OverlappedIo& systemOverlappedIo() {
    static SystemIo io;
    return io;
}

} // namespace qdx::win
