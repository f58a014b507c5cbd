#include "DorvexFixture.h"

namespace sim = dorvex::sim;

// What later steps bring answers cleanly until then, and leaves the caller's outputs alone.
TEST_F(DorvexTest, FunctionsNotOfferedYetGiveTheNotSupportedError) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);

    EXPECT_EQ(DMFlashGetAreaName(channel, 0), nullptr);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_SUPPORTED);

    uint32_t start = 77, size = 88;
    EXPECT_EQ(DMFlashAreaMeaningGetSegmentInfo(channel, 0, "meaning", 0, &start, &size), 0);
    EXPECT_EQ(start, 77u);
    EXPECT_EQ(size, 88u);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_NOT_SUPPORTED);
    EXPECT_EQ(error.text, "DMFlashAreaMeaningGetSegmentInfo is not supported by this runtime");

    EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 0.0f);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_SUPPORTED);
    EXPECT_EQ(MONLowLevelReadKLineMonitoring(0, nullptr, 1024), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_SUPPORTED);

    // They take faults like every other call.
    sim::InjectFault({.function = "DMFlashDoCoding", .kind = sim::FaultKind::Nothing});
    EXPECT_EQ(DMFlashDoCoding(channel), 0);
    EXPECT_FALSE(TakeError().set);
}
