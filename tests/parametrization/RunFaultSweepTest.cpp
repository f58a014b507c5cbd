// Every runtime call of a good parametrization run failing in turn, on the simulated runtime.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RunFixture.h"
#include "Watchdog.h"

namespace {

class RunFaultSweepTest : public RunFixture {};

// The runtime's error readers and its free raise no error of their own.
bool ReadsOrFrees(const std::string& function) {
    return function.find("Error") != std::string::npos || function == "DorvexFree";
}

// Every runtime call of a good run fails once with a global error and once with the runtime's
// fatal error: the run always ends, with both reports and, unless it succeeded, a code.
TEST_F(RunFaultSweepTest, EveryRuntimeCallOfAGoodRunMayFail) {
    PrepareJob();
    ASSERT_EQ(Run(), 1);
    std::vector<std::pair<std::string, unsigned>> calls;
    std::map<std::string, unsigned> seen;
    for (const auto& entry : dorvex::sim::Trace()) {
        const unsigned call = ++seen[entry.function];
        if (!ReadsOrFrees(entry.function)) calls.emplace_back(entry.function, call);
    }
    ASSERT_GT(calls.size(), 20u);
    for (const auto kind : {dorvex::sim::FaultKind::GlobalError, dorvex::sim::FaultKind::Fatal}) {
        for (const auto& [function, call] : calls) {
            SCOPED_TRACE(function + " call " + std::to_string(call) +
                         (kind == dorvex::sim::FaultKind::Fatal ? " (fatal)" : " (error)"));
            NextRun();
            PrepareJob();
            dorvex::sim::Fault fault;
            fault.function = function;
            fault.call = call;
            fault.kind = kind;
            fault.number = 1001;
            fault.text = "injected";
            dorvex::sim::InjectFault(fault);
            Watchdog watchdog(std::chrono::seconds(60));
            const int result = Run();
            ASSERT_EQ(Reports().size(), 2u);
            if (result == 0) {
                EXPECT_NE(FirstReportCode(), "");
            } else {
                EXPECT_EQ(FirstReportCode(), "");
            }
        }
    }
}

}  // namespace
