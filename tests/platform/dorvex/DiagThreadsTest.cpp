/*
 * Drives one channel with raw requests from one thread, a second channel with named services from
 * another, and identification reads on the main thread, all at once, and checks that each sees
 * only its own results.
 */
#include <thread>

#include "DiagFixture.h"

// Raw requests on one channel, named services on another and identification reads
// on the main thread share the runtime and the ECU's state without blocking each other.
TEST_F(DiagTest, ThreadsRunRawRequestsAndServicesOnTheirOwnChannels) {
    // The whole body runs under a 60-second limit, so a lock the runtime never releases ends the
    // process instead of hanging the test.
    WithinSeconds(60, [&] {
        StartEcu();
        const DorvexHandle second = OpenChannel("CPC302T", 14, 4);
        ASSERT_EQ(CMInitChannel(second), 1);

        std::thread raw([&] {
            for (int i = 0; i < 200; ++i) {
                const uint8_t value = static_cast<uint8_t>(i);
                // Only this thread touches identifier 0103, so each read must return the value
                // just written, e.g. 62 01 03 05 after writing 05.
                EXPECT_EQ(Raw(Bytes{0x2E, 0x01, 0x03, value}), Positive("6E 01 03"));
                EXPECT_EQ(Raw(Bytes{0x22, 0x01, 0x03}), (std::vector<Message>{{'C', Bytes{0x62, 0x01, 0x03, value}, 0}}));
            }
        });
        std::thread services([&] {
            for (int i = 0; i < 200; ++i) {
                const DorvexHandle io = DMCreateDiagServiceIO(second, "DT_Values");
                EXPECT_EQ(DMDiagServiceIOSetULongPrepParam(io, 2, static_cast<uint32_t>(i)), 1);
                EXPECT_EQ(DMDoDiagService(io, 0), 1);
                EXPECT_EQ(DMDiagServiceIOGetULongPresParam(io, 2), static_cast<uint32_t>(i));
                EXPECT_EQ(DMDeleteDiagServiceIO(io), 1);
            }
        });
        for (int i = 0; i < 200; ++i) {
            const DorvexECUIDBlock* block = DMReadECUIDBlock(channel);
            EXPECT_NE(block, nullptr);
            DMFreeECUIDBlock(block);
            if (i % 50 == 0) dorvex::sim::Trace();
        }
        raw.join();
        services.join();
        EXPECT_FALSE(TakeError().set);
    });
}
