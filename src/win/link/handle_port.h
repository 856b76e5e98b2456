#pragma once
// The adaptor port over an open device handle: each call is one synchronous
// WriteFile or ReadFile, and reports what that call reported.
#include <windows.h>

#include "port.h"

namespace qdx::win {

class HandlePort final : public qdx::AdaptorPort {
  public:
    explicit HandlePort(HANDLE handle) : handle_(handle) {}

    qdx::IoResult write(const std::uint8_t* data, std::size_t size) override;
    qdx::IoResult read(std::uint8_t* data, std::size_t size) override;

  private:
    HANDLE handle_; // borrowed: AdaptorHandle owns it
};

} // namespace qdx::win
