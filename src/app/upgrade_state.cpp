#include "upgrade_state.h"

bool UpgradeInProgress = false;
