#pragma once

namespace qdx::app {

// True while the upgrade runs: the window then drops device changes.
extern bool UpgradeInProgress;

} // namespace qdx::app
