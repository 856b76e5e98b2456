// Built against a core with one fault planted: the random plans must find it and
// shrink what they found to a few steps.
#include "plan_gen.h"
#include "run_world.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>

namespace qdx::test {
namespace {

TEST(PlantedFault, IsFoundAndShrunk) {
    std::size_t shrunkSteps = 0;
    std::string broke;
    // A failing plan that shrinking keeps replaces the last one: the last is the
    // shrunk counterexample.
    const bool held = rc::check("the run's promises", [&] {
        const Plan plan = *planGen();
        const Verdict verdict = runPlan(plan);
        if (!verdict.ok()) {
            shrunkSteps = plan.steps.size();
            broke = verdict.broken;
        }
        RC_ASSERT(verdict.ok());
    });
    EXPECT_FALSE(held) << "the planted fault went unseen";
    EXPECT_LE(shrunkSteps, 10u) << broke;
    std::cout << "found and shrunk to " << shrunkSteps << " steps: " << broke << "\n";
}

} // namespace
} // namespace qdx::test
