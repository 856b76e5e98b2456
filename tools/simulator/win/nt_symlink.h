#pragma once
// An NT symbolic link in \??\ that exists as long as its handle is open. It lets
// the device path SetupAPI reports open onto the simulator's pipe.
#include "unique_any.h"

#include <string>

namespace qdx::sim {

struct SymlinkResult {
    win::unique_handle link;
    std::string error; // empty on success
};

// `name` without "\??\", `target` a full NT path such as \Device\NamedPipe\x.
SymlinkResult createDosDeviceLink(const std::wstring& name, const std::wstring& target);

} // namespace qdx::sim
