// Every runtime call of a good parametrization run failing in turn, on the simulated runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunFixture.h"

namespace {

// The sweeps' parts: enough that each runs about as long as the suite's other whole-run tests.
constexpr unsigned kSweepParts = 6;

class RunFaultSweepTest : public RunFixture, public ::testing::WithParamInterface<SweepPart> {};

// Every runtime call of a good run fails once with a global error and once with the runtime's
// fatal error: the run always ends, with both reports and, unless it succeeded, a code.
TEST_P(RunFaultSweepTest, EveryRuntimeCallOfAGoodRunMayFail) {
    PrepareJob();
    ASSERT_EQ(Run(), 1);
    const std::vector<RuntimeCall> calls = FallibleCalls();
    ASSERT_GT(calls.size(), 20u);
    RunWithEachCallFailing(calls, GetParam(), [this] { PrepareJob(); }, [this](int result) {
        ASSERT_EQ(Reports().size(), 2u);
        if (result == 0) {
            EXPECT_NE(FirstReportCode(), "");
        } else {
            EXPECT_EQ(FirstReportCode(), "");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Parts, RunFaultSweepTest, ::testing::ValuesIn(SweepParts(kSweepParts)),
                         [](const ::testing::TestParamInfo<SweepPart>& param) { return SweepPartName(param.param); });

// A run with the configuration check and the emission documentation: the check and the
// documentation open channels of their own, the tail has the CRC and XML records to destroy.
// Each of its runtime calls fails in turn, with a global error and with the runtime's fatal
// error; whatever fails, no record outlives the run.
class CheckedAndDocumentedRunSweep : public RunFaultSweepTest {};

TEST_P(CheckedAndDocumentedRunSweep, EveryRuntimeCallMayFail) {
    const auto prepare = [this] {
        PrepareJob();
        // The documentation files the hardware part number by its classification.
        WriteProgramIni("PART_J", std::string(kSecurityAccessSection) +
                                      "[DCFlash]\r\nHardwarePartNumber=HW\r\nCBFPartNumber=CBF\r\nParameterPartNumber=PARA\r\n");
        theApp.m_bConfigurationCrc = 1;
        theApp.m_bEuroVi = 1;
    };
    prepare();
    ASSERT_EQ(Run(), 1);
    const std::vector<RuntimeCall> calls = FallibleCalls();
    ASSERT_EQ(std::count(calls.begin(), calls.end(), RuntimeCall{"CMOpenChannel", 3}), 1)
        << "the run's channel, the check's and the documentation's";
    RunWithEachCallFailing(calls, GetParam(), prepare, [this](int result) {
        ASSERT_EQ(Reports().size(), 2u);
        EXPECT_EQ(FirstReportCode().empty(), result == 1);
        EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
        EXPECT_EQ(Engine().m_pDCFlashStruct, nullptr);
    });
}

INSTANTIATE_TEST_SUITE_P(Parts, CheckedAndDocumentedRunSweep, ::testing::ValuesIn(SweepParts(kSweepParts)),
                         [](const ::testing::TestParamInfo<SweepPart>& param) { return SweepPartName(param.param); });

}  // namespace
