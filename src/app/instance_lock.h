// The single-instance lock shared with the adaptor's main application: the mutex
// "Quillodex", which either program may create and the other must be able to open.
#pragma once

#include <windows.h>

#include "unique_any.h"

namespace qdx::app {

enum class LockOutcome {
    firstInstance, // this program holds the lock (or could not take part in it)
    heldElsewhere, // another program holds it: show the lock message and end
};

// What CreateMutexA's error code, read right after the call, means for the start.
LockOutcome lockOutcomeOf(DWORD createError);

// A lock that both an elevated and an unelevated program can open: full access for
// SYSTEM, administrators and the interactive user, labelled medium integrity with
// no write-up, so a medium-integrity main application may still wait on it.
extern const char* const SharedLockSddl;

// The descriptor from SharedLockSddl, or empty if the system cannot build it.
qdx::win::unique_hlocal sharedLockDescriptor();

} // namespace qdx::app
