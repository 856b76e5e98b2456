#pragma once
// The adaptor port over an open device handle: each call is one WriteFile or
// ReadFile, and reports what that call reported. On a handle opened for overlapped
// I/O no call outlasts qdx::TransferLimitMs plus CancelGraceMs, whatever the
// driver does: the bytes travel in a block the port owns, and the caller's buffer
// is used only before the transfer starts or after it has ended.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "overlapped_io.h"
#include "port.h"

namespace qdx::win {

// How long a cancelled transfer may take to end. Drivers need not honour
// cancellation; one that has not ended by then is given up for good.
inline constexpr DWORD CancelGraceMs = 1000;

class HandlePort final : public qdx::AdaptorPort {
  public:
    explicit HandlePort(HANDLE handle, OverlappedIo& io = systemOverlappedIo());
    ~HandlePort() override;
    HandlePort(const HandlePort&) = delete;
    HandlePort& operator=(const HandlePort&) = delete;

    qdx::IoResult write(const std::uint8_t* data, std::size_t size) override;
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override;

    // A transfer was given up: the handle must be closed, nothing more goes over it.
    bool lost() const { return lost_; }

  private:
    struct Transfer;

    // Writes from `source`, or reads into `target`.
    qdx::IoResult transfer(bool writing, const std::uint8_t* source, std::uint8_t* target,
                           std::size_t size);
    // Waits for the started transfer to end, cancelling it at the limit.
    qdx::IoResult await(BOOL started);
    qdx::IoResult ended();
    void abandon();

    HANDLE handle_; // borrowed: AdaptorHandle owns it
    OverlappedIo& io_;
    std::unique_ptr<Transfer> current_; // reused from one transfer to the next
    bool lost_ = false;
};

} // namespace qdx::win
