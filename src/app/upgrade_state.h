#pragma once
// True while the upgrade runs: the window then drops device changes.
extern bool UpgradeInProgress;
