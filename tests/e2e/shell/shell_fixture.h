#pragma once
// The run fixture as the start-up, window and keyboard tests use it.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "run_fixture.h"

namespace qdx::e2e::shell {

// Each test starts with no adaptor left registered by an earlier one: a simulator
// that was killed leaves its entries behind, and the program would find them.
class ShellTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        clearLeftovers();
    }
};

template <class Case>
class ShellTestWithParam : public ShellTest, public ::testing::WithParamInterface<Case> {};

} // namespace qdx::e2e::shell
