#include <atomic>
#include <thread>
#include <vector>

#include "DorvexFixture.h"
#include "FlashWare.h"
#include "ScopedWaitScale.h"

namespace sim = dorvex::sim;

// The coding runs for its duration without holding the runtime's lock: another thread
// reads a progress that rises from 0 to 100 and works its own channel meanwhile.
TEST_F(DorvexTest, TheProgressRisesWhileTheCodingRunsOnAnotherThread) {
    WithinSeconds(60, [&] {
        ScopedWaitScale scale;
        scale.Use("1");
        StartWorkshop(R"({"ecu": {"name": "MCM21T", "resources": [ {"pin": 6, "driverType": 4} ]}})");
        const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
        ASSERT_EQ(CMInitChannel(channel), 1);
        const std::string cff = Write("flash/A1234567890.cff", FlashWareJson(400));
        ASSERT_EQ(DMFlashAddCFFs(channel, cff.c_str(), 0, &global), 1);
        ASSERT_EQ(DMFlashInit(channel), 1);
        ASSERT_EQ(DMFlashSetMeaningByFlashKey(channel, kFlashKey), 1);

        std::atomic<bool> done{false};
        std::vector<float> seen;
        std::thread watcher([&] {
            DorvexErrorHandle own = 0;
            while (!done) {
                seen.push_back(DMFlashGetDownloadProgress(channel, &own));
                int32_t connector = 0;
                CHBusInfo(channel, &connector, nullptr, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const int16_t result = DMFlashDoCoding(channel);
        done = true;
        watcher.join();

        EXPECT_EQ(result, 1);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 100; }));
        EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 100.0f);
    });
}
