#pragma once
// The adaptor's other applications, closed before the upgrade writes to it.

// Asks each sibling application's window, in a fixed order, to close and waits for
// it, at most a few seconds per window: one that does not answer in time is passed
// over like a missing one, so a hung application cannot hang the upgrade.
void CloseSiblingWindows();
