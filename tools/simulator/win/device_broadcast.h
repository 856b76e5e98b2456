#pragma once

namespace qdx::sim {

// Tells every top-level window that the device list changed, as Windows would on a
// real plug or unplug (Wine sends none of its own). False if the broadcast failed.
bool broadcastDeviceChange();

} // namespace qdx::sim
