/*
 * Checks that calls the runtime does not offer yet fail with DORVEX_E_NOT_SUPPORTED, leave their
 * output arguments untouched and still go through fault injection.
 */
#include "DorvexFixture.h"

namespace sim = dorvex::sim;

// What later steps bring answers cleanly until then, and leaves the caller's outputs alone.
TEST_F(DorvexTest, FunctionsNotOfferedYetGiveTheNotSupportedError) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);

    EXPECT_EQ(DIGetVarCodeHandle(CHECUHandle(channel), "ENGINE", &global), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_SUPPORTED);

    // The outputs are preset to recognisable values, the channel's address and 77, so any write to
    // them would show.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&channel);
    uint32_t count = 77;
    EXPECT_EQ(VCGetFragmentDumpValue(0, 0, &bytes, &count), 0);
    EXPECT_EQ(bytes, reinterpret_cast<const uint8_t*>(&channel));
    EXPECT_EQ(count, 77u);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_NOT_SUPPORTED);
    EXPECT_EQ(error.text, "VCGetFragmentDumpValue is not supported by this runtime");

    EXPECT_EQ(VCGetFragmentName(0, 0), nullptr);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_SUPPORTED);

    // They take faults like every other call.
    sim::InjectFault({.function = "VCDoCoding", .kind = sim::FaultKind::Nothing});
    const DorvexHandle varcoding = VCInit(channel);
    // The Nothing fault makes VCDoCoding return 0 with an empty error store, instead of the
    // not-supported error.
    EXPECT_EQ(VCDoCoding(varcoding), 0);
    EXPECT_FALSE(TakeError().set);
}
