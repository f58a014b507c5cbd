#include <atomic>
#include <thread>
#include <vector>

#include "DorvexFixture.h"
#include "FlashWare.h"
#include "ScopedWaitScale.h"

namespace sim = dorvex::sim;

namespace {

// A channel in flash mode with the key chosen, at a wait scale of 1 so that the coding's
// duration shows.
class FlashThreadsTest : public DorvexTest {
protected:
    void EnterFlashMode(const std::string& cffJson) {
        scale.Use("1");
        StartWorkshop(R"({"ecu": {"name": "MCM21T", "resources": [ {"pin": 6, "driverType": 4} ]}})");
        channel = OpenChannel("MCM21T", 6, 4);
        ASSERT_EQ(CMInitChannel(channel), 1);
        const std::string cff = Write("flash/A1234567890.cff", cffJson);
        ASSERT_EQ(DMFlashAddCFFs(channel, cff.c_str(), 0, &global), 1);
        ASSERT_EQ(DMFlashInit(channel), 1);
        ASSERT_EQ(DMFlashSetMeaningByFlashKey(channel, kFlashKey), 1);
    }

    ScopedWaitScale scale;
    DorvexHandle channel = 0;
};

}  // namespace

// The coding runs for its duration without holding the runtime's lock: another thread
// reads a progress that rises from 0 to 100 and works its own channel meanwhile.
TEST_F(FlashThreadsTest, TheProgressRisesWhileTheCodingRunsOnAnotherThread) {
    WithinSeconds(60, [&] {
        EnterFlashMode(FlashWareJson(400));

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

// A coding's failure lands in the global store of the coding's thread alone.
TEST_F(FlashThreadsTest, AFailingCodingRaisesItsErrorOnItsOwnThreadOnly) {
    WithinSeconds(60, [&] {
        EnterFlashMode(FlashWareJson(200, R"({"percent": 50, "number": 1600, "text": "Abbruch"})"));

        std::atomic<bool> done{false};
        bool watcherSawAnError = false;
        std::thread watcher([&] {
            while (!done) {
                DorvexErrorHandle own = 0;
                DMFlashGetDownloadProgress(channel, &own);
                watcherSawAnError = watcherSawAnError || TakeError().set;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        EXPECT_EQ(DMFlashDoCoding(channel), 0);
        done = true;
        watcher.join();
        EXPECT_EQ(TakeError().number, 1600);
        EXPECT_FALSE(watcherSawAnError);
        EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 50.0f);
    });
}
