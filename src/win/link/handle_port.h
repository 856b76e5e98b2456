#pragma once
// The adaptor port over an open device handle: each call is one WriteFile or
// ReadFile, and reports what that call reported. On a handle opened for overlapped
// I/O no call outlasts qdx::TransferLimitMs: at the limit the transfer is
// cancelled, and it has ended before the caller's buffer is used again.
#include <windows.h>

#include "port.h"
#include "unique_any.h"

namespace qdx::win {

class HandlePort final : public qdx::AdaptorPort {
  public:
    explicit HandlePort(HANDLE handle);

    qdx::IoResult write(const std::uint8_t* data, std::size_t size) override;
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override;

  private:
    // Writes from `source`, or reads into `target`.
    qdx::IoResult transfer(bool writing, const std::uint8_t* source, std::uint8_t* target,
                           std::size_t size);

    HANDLE handle_;      // borrowed: AdaptorHandle owns it
    unique_handle done_; // signalled when a transfer ends; one for all of them
};

} // namespace qdx::win
