#include "instance_lock.h"

#include <sddl.h>

namespace qdx::app {

const char* const SharedLockSddl = "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;IU)S:(ML;;NW;;;ME)";

LockOutcome lockOutcomeOf(DWORD createError) {
    switch (createError) {
    case ERROR_ALREADY_EXISTS:
    // The mutex exists but this process may not open it: the other program runs as
    // another user or at another integrity level, and it still holds the lock.
    case ERROR_ACCESS_DENIED:
        return LockOutcome::heldElsewhere;
    default:
        // Any other failure (the name taken by another kind of object, say) runs as
        // the first instance, as before.
        return LockOutcome::firstInstance;
    }
}

qdx::win::unique_hlocal sharedLockDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(SharedLockSddl, SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return {};
    }
    return qdx::win::unique_hlocal(descriptor);
}

} // namespace qdx::app
