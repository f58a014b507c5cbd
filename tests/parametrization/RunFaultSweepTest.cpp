// Every runtime call of a good parametrization run failing in turn, on the simulated runtime.
#include <gtest/gtest.h>

#include <vector>

#include "RunFixture.h"

namespace {

class RunFaultSweepTest : public RunFixture {};

// Every runtime call of a good run fails once with a global error and once with the runtime's
// fatal error: the run always ends, with both reports and, unless it succeeded, a code.
TEST_F(RunFaultSweepTest, EveryRuntimeCallOfAGoodRunMayFail) {
    PrepareJob();
    ASSERT_EQ(Run(), 1);
    const std::vector<RuntimeCall> calls = FallibleCalls();
    ASSERT_GT(calls.size(), 20u);
    RunWithEachCallFailing(calls, [this] { PrepareJob(); }, [this](int result) {
        ASSERT_EQ(Reports().size(), 2u);
        if (result == 0) {
            EXPECT_NE(FirstReportCode(), "");
        } else {
            EXPECT_EQ(FirstReportCode(), "");
        }
    });
}

}  // namespace
