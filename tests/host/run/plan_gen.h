#pragma once
// Random plans for the run's world: an adaptor's behaviour and up to the test's size
// of steps, each at a random distance from the last, beginning with a click.
#include "run_world.h"

#include <rapidcheck.h>

namespace qdx::test {

inline rc::Gen<Step> stepGen() {
    // Most steps land close to the last, some anywhere in a whole run (about 200 waits).
    const auto skip = rc::gen::weightedOneOf<unsigned>({{6, rc::gen::inRange(0u, 4u)},
                                                        {3, rc::gen::inRange(0u, 40u)},
                                                        {2, rc::gen::inRange(0u, 260u)}});
    const auto kind =
        rc::gen::map(rc::gen::inRange(0, StepKindCount), [](int k) { return StepKind(k); });
    return rc::gen::build<Step>(rc::gen::set(&Step::skip, skip), rc::gen::set(&Step::kind, kind));
}

inline rc::Gen<Plan> planGen() {
    const auto fault = rc::gen::weightedOneOf<AdaptorFault>(
        {{4, rc::gen::just(AdaptorFault::none)},
         {1, rc::gen::element(AdaptorFault::noReply, AdaptorFault::shortReply, AdaptorFault::lost,
                              AdaptorFault::unplugged)}});
    const auto slow = rc::gen::weightedOneOf<unsigned>(
        {{5, rc::gen::just(1u)}, {1, rc::gen::inRange(1u, TransferLimitMs)}});
    const auto steps =
        rc::gen::map(rc::gen::container<std::vector<Step>>(stepGen()), [](std::vector<Step> steps) {
            steps.insert(steps.begin(), Step{0, StepKind::click});
            return steps;
        });
    return rc::gen::build<Plan>(
        rc::gen::set(&Plan::fault, fault), rc::gen::set(&Plan::faultAt, rc::gen::inRange(1u, 440u)),
        rc::gen::set(&Plan::slowMs, slow), rc::gen::set(&Plan::steps, steps));
}

} // namespace qdx::test
