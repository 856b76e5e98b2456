#include "upgrade_state.h"

namespace qdx::app {

bool UpgradeInProgress = false;

} // namespace qdx::app
