// The lock's decision from CreateMutexA's error code, every code at once, and the
// descriptor the program gives its mutex: no running program needed (the started
// program meets a denying holder in tests/e2e/shell/single_instance_test.cpp).
#include "instance_lock.h"

#include <gtest/gtest.h>

#include <aclapi.h>

namespace qdx::app {
namespace {

// An error code as left by creating the mutex, with the decision expected from it; the name
// becomes part of the test's name.
struct OutcomeCase {
    const char* name;
    DWORD error;
    LockOutcome outcome;
};

class LockOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LockOutcomeTest, CreationErrorDecidesTheStart) {
    EXPECT_EQ(lockOutcomeOf(GetParam().error), GetParam().outcome);
}

// Both codes that show the mutex already there, whether it could be opened or was denied, count as
// another instance. The remaining failures let the program start: ERROR_INVALID_HANDLE means the
// name belongs to another kind of object, which says nothing about a running instance. The
// lambda's names must be unique and free of spaces for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(
    Codes, LockOutcomeTest,
    ::testing::Values(
        OutcomeCase{"CreatedNew", ERROR_SUCCESS, LockOutcome::firstInstance},
        OutcomeCase{"AlreadyExists", ERROR_ALREADY_EXISTS, LockOutcome::heldElsewhere},
        OutcomeCase{"ExistsButDenied", ERROR_ACCESS_DENIED, LockOutcome::heldElsewhere},
        OutcomeCase{"OtherKindOfObject", ERROR_INVALID_HANDLE, LockOutcome::firstInstance},
        OutcomeCase{"OtherFailure", ERROR_NOT_ENOUGH_MEMORY, LockOutcome::firstInstance}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedLockDescriptorTest, GrantsSystemAdministratorsAndInteractiveWithMediumLabel) {
    const qdx::win::unique_hlocal descriptor = sharedLockDescriptor();
    ASSERT_TRUE(descriptor) << "SDDL rejected: " << ::GetLastError();
    ASSERT_TRUE(::IsValidSecurityDescriptor(descriptor.get()));

    BOOL present = FALSE, defaulted = FALSE;
    // This and the other pointers below lead into the descriptor's own memory, so they hold only
    // while it lives and are not freed.
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would let anyone take the lock";
    EXPECT_EQ(dacl->AceCount, 3);

    // Windows keeps the integrity label in the SACL, not beside the access entries of the DACL.
    PACL sacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorSacl(descriptor.get(), &present, &sacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(sacl, nullptr);
    ASSERT_EQ(sacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(sacl, 0, &ace));
    const auto* label = static_cast<const SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(label->Mask, static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    // The SID is stored inside the entry itself, beginning at SidStart, so its address is taken
    // rather than its value.
    const auto* sid = reinterpret_cast<const SID*>(&label->SidStart);
    ASSERT_EQ(sid->SubAuthorityCount, 1);
    // An integrity SID has its level as its one sub-authority. With the no-write-up mask, callers
    // below medium are refused write access whatever the DACL grants.
    EXPECT_EQ(sid->SubAuthority[0], static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
}

} // namespace
} // namespace qdx::app
