// Closing a channel while the session's bus monitor runs on another thread: the close
// waits for the monitor to see the stop flag, but not for ever.
#include <chrono>
#include <thread>

#include "BroskFixture.h"
#include "Watchdog.h"

class ChannelCloseThreadTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        StartSession(1);
        OpenChannel(1);
    }
};

TEST_F(ChannelCloseThreadTest, TheCloseWaitsForTheMonitorToStop) {
    Watchdog watchdog;
    session->m_bMonitoringRunning = 1;
    bool closedWhileRunning = false;
    std::thread monitor([&] {
        while (!session->m_bStopMonitoring) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closedWhileRunning = dorvex::sim::OpenChannelCount() == 0;
        session->m_bMonitoringRunning = 0;
    });
    EXPECT_EQ(manager().CloseChannel(session, 1, &log), 1);
    monitor.join();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
}

TEST_F(ChannelCloseThreadTest, AMonitorThatDoesNotStopIsNotWaitedForBeyondTheTimeLimit) {
    Watchdog watchdog;
    session->m_bMonitoringRunning = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(manager().CloseChannel(session, 1, &log), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The limit is a peer's time-out: one second at a wait scale of 0, ten unscaled. The upper
    // bound leaves a busy machine room and still tells the scaled limit from the unscaled one.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(9));
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
    session->m_bMonitoringRunning = 0;   // the stand-in monitor ends before its session goes
}
