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
#include "brosk/jobs/Brosk.h"

namespace {

// A session on the ECU's channel at a wait scale of 1, so that the coding's 400 ms show,
// and the list of one entry whose flash-ware file the test writes.
class FlashingThreadTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        scale.Use("1");
        StartSession(1);
        OpenChannel(1);
        entry.m_strPartNumber = L"A1234567890";
        entry.m_strZGS = L"002";
        list.Add(&entry);
    }

    void WriteFlashWare(const std::string& json) {
        entry.m_strFlashFileName = dir.write("flash/A1234567890.cff", json).wstring();
    }

    Watchdog watchdog;
    ScopedWaitScale scale;
    PartNumberEntry entry;
    CPtrArray list;
};

}  // namespace

TEST_F(FlashingThreadTest, TheProgressRisesWhileTheFlashingRuns) {
    WriteFlashWare(FlashWareJson(400));

    std::atomic<bool> done{false};
    std::vector<float> seen;
    std::thread watcher([&] {
        while (!done) {
            float progress = -1;
            // Refused while no coding runs, before and after it.
            if (BroskGetFlashDownloadProgress(session, 1, &log, &progress)) seen.push_back(progress);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int result = BroskDoFlashing(session, 1, &log, &list, CString());
    done = true;
    watcher.join();

    EXPECT_EQ(result, 1) << Error();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 100; }));
    float after = -1;
    EXPECT_EQ(BroskGetFlashDownloadProgress(session, 1, &log, &after), 0);
    EXPECT_EQ(dorvex::sim::FlashedKeys("MCM21T").at("DATA"), kFlashKey);
    EXPECT_STREQ(BroskGetErrorText(session), L"");
}

// The failure of the coding is the coding's own: its check reports it, while the progress,
// read on another thread meanwhile, neither takes it nor fails.
TEST_F(FlashingThreadTest, AFailingCodingKeepsItsErrorFromTheProgressThread) {
    WriteFlashWare(FlashWareJson(400, R"({"percent": 50, "number": 1600, "text": "Abbruch"})"));

    std::atomic<bool> done{false};
    int answered = 0;
    std::thread watcher([&] {
        while (!done) {
            float progress = -1;
            if (BroskGetFlashDownloadProgress(session, 1, &log, &progress)) ++answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ClearLog();
    const int result = BroskDoFlashing(session, 1, &log, &list, CString());
    done = true;
    watcher.join();

    EXPECT_EQ(result, 0);
    EXPECT_GT(answered, 0);
    const std::vector<std::wstring> messages = Messages();
    const auto at = std::find(messages.begin(), messages.end(), L"STATUS DMFlashDoCoding (DVXAPIDMFlashDoCoding()): Abbruch");
    ASSERT_NE(at, messages.end()) << testing::PrintToString(messages);
    EXPECT_EQ(*(at + 1), L"Flashen konnte nicht durchgeführt werden.");
    for (const std::wstring& line : messages) EXPECT_EQ(line.find(L"DMFlashGetDownloadProgress"), std::wstring::npos);
}
