// The progress of a flash coding, read through the library on a second thread while the
// coding runs on the first.
#include <atomic>
#include <thread>
#include <vector>

#include "BroskFixture.h"
#include "FlashWare.h"
#include "ScopedWaitScale.h"
#include "Watchdog.h"
#include "common/PartNumberEntry.h"
#include "ecujobs/Brosk.h"

// The test starts session and channel 1 first, so the same session and channel 1 serve both the
// flashing and the progress reads.
TEST_F(BroskTest, TheProgressRisesWhileTheFlashingRuns) {
    Watchdog watchdog;
    ScopedWaitScale scale;
    scale.Use("1");
    StartSession(1);
    OpenChannel(1);
    PartNumberEntry entry;
    entry.m_strPartNumber = L"A1234567890";
    entry.m_strZGS = L"002";
    entry.m_strFlashFileName = dir.write("flash/A1234567890.cff", FlashWareJson(400)).wstring();
    CPtrArray list;
    list.Add(&entry);

    // Only done is shared across threads while both run; seen and refused are written by the
    // watcher alone, and join orders those writes before the checks read them.
    std::atomic<bool> done{false};
    std::vector<float> seen;
    int refused = 0;
    std::thread watcher([&] {
        while (!done) {
            float progress = -1;
            if (BroskGetFlashDownloadProgress(session, 1, &log, &progress)) {
                seen.push_back(progress);
            } else {
                ++refused;   // no coding runs (yet or any more)
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int result = BroskDoFlashing(session, 1, &log, &list, CString());
    // The flag is set only after BroskDoFlashing returns, so polling covers the whole coding; join
    // must come before seen is read.
    done = true;
    watcher.join();

    EXPECT_EQ(result, 1) << Error();
    // At least three readings, never falling, and one strictly between 0 and 100, so the progress
    // showed a middle value and not only its two ends.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 100; }));
    // At least one poll was refused, which here can only come from the poll before the coding
    // began or the one after it ended.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(dorvex::sim::FlashedKeys("MCM21T").at("DATA"), kFlashKey);
    EXPECT_STREQ(BroskGetErrorText(session), L"");
}
