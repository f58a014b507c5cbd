// The bus monitor on a thread of its own: CAN frames to a receiver window of another
// thread, K-line events read until the monitor is told to stop, and the ends of both.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "BroskFixture.h"
#include "ScopedWaitScale.h"
#include "Watchdog.h"
#include "dorvex/Types.h"
#include "brosk/jobs/Brosk.h"
#include "win32/Clock.h"
#include "win32/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

// An ECU on pin 14 whose bus carries three frames, the forwarded 0x4F1 last, and two events.
std::string MonitorEcuJson(int driverType) {
    return R"({ "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": )" + std::to_string(driverType) +
           R"(} ], "bus": {"gateway": 4, "member": 4},
      "monitor": {
        "can": [ {"identifier": 1264, "data": "01"}, {"identifier": 1266, "data": "02"}, {"identifier": 1265, "data": "03"} ],
        "kline": [ {"value": 4660, "first": 0, "second": 1, "timeStamp": 5}, {"value": 1, "first": 128, "timeStamp": 9} ] } } })";
}

// A window on a thread of its own that keeps the identifiers of the frames sent to it. A held
// receiver handles no message until it is released, as a window whose thread does not pump.
class FrameReceiver {
public:
    enum class Start { Pumping, Held };

    explicit FrameReceiver(Start start = Start::Pumping) {
        if (start == Start::Pumping) Release();
        std::promise<HWND> made;
        m_thread = std::thread([this, &made] {
            made.set_value(win32::CreateThreadWindow([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                if (message == 0x1789) {
                    std::lock_guard lock(m_lock);
                    m_identifiers.push_back(reinterpret_cast<const DorvexCanFrame*>(wParam)->identifier);
                }
                return 0;
            }));
            m_released.get_future().wait();
            MSG msg;
            while (!m_stop) {
                while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        m_window = made.get_future().get();
    }
    ~FrameReceiver() {
        Release();
        m_stop = true;
        m_thread.join();
    }

    void Release() {
        if (!m_releasedOnce.exchange(true)) m_released.set_value();
    }

    HWND* window() { return &m_window; }
    std::vector<std::uint32_t> identifiers() {
        std::lock_guard lock(m_lock);
        return m_identifiers;
    }

private:
    HWND m_window = 0;
    std::promise<void> m_released;
    std::atomic<bool> m_releasedOnce{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::uint32_t> m_identifiers;
    std::thread m_thread;
};

// Either monitor, by the driver type of its bus, and the runtime call that reads the bus.
struct MonitorKind {
    int driverType;
    const char* read;
};
constexpr MonitorKind kMonitorKinds[] = {{4, "MONGetCANMonitoringData"}, {1, "MONLowLevelReadKLineMonitoring"}};

class BusMonitorTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        scale.Use("1");
    }

    void Start(int driverType) {
        StartSession(1, "", MonitorEcuJson(driverType));
        OpenChannel(1);
    }

    // The monitor's thread body on a thread of the test, which keeps its exit code.
    std::future<std::uint32_t> RunMonitor() {
        return std::async(std::launch::async, [this] { return CSgCom25::DoMonitoring(session); });
    }

    template <class Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = Clock::now() + kHangGuard;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The number of K-line events the monitor has read so far.
    static unsigned EventsRead() {
        unsigned events = 0;
        for (const auto& entry : dorvex::sim::Trace()) {
            // A read still running when the trace is taken has no result yet.
            if (entry.function == "MONLowLevelReadKLineMonitoring" && !entry.result.empty())
                events += std::stoul(entry.result);
        }
        return events;
    }

    Watchdog watchdog;
    ScopedWaitScale scale;
};

}  // namespace

TEST_F(BusMonitorTest, TheCanMonitorForwardsItsTwoIdentifiersTheLastFrameOfAListIncluded) {
    Start(4);
    FrameReceiver receiver;
    session->m_pMonitorWindow = receiver.window();
    auto monitor = RunMonitor();
    ASSERT_TRUE(WaitFor([&] { return receiver.identifiers().size() >= 2; }));
    EXPECT_TRUE(dorvex::sim::SendCanFrame("MCM21T", 0x123, {1}));
    EXPECT_TRUE(dorvex::sim::SendCanFrame("MCM21T", 0x4F0, {2}));
    ASSERT_TRUE(WaitFor([&] { return receiver.identifiers().size() >= 3; }));
    session->m_bStopMonitoring = 1;
    EXPECT_EQ(monitor.get(), 0u);
    EXPECT_EQ(receiver.identifiers(), (std::vector<std::uint32_t>{0x4F0, 0x4F1, 0x4F0}));
    EXPECT_EQ(session->m_bMonitoringRunning, 0);
    EXPECT_EQ(Calls("MONCloseMonitoring"), 1u);
}

TEST_F(BusMonitorTest, TheKLineMonitorReadsItsEventsUntilItIsStopped) {
    Start(1);
    auto monitor = RunMonitor();
    const bool read = WaitFor([] { return EventsRead() == 2; });
    session->m_bStopMonitoring = 1;   // before any assertion, so that a failure cannot leave the monitor running
    ASSERT_TRUE(read);
    EXPECT_EQ(monitor.get(), 1u);
    EXPECT_EQ(Calls("MONCloseMonitoring"), 1u);
}

// The monitor looks at the stop before each read of the bus, so it ends after the read it may
// be inside (a pause of a few milliseconds): at most one more read once the stop is set.
TEST_F(BusMonitorTest, EitherMonitorEndsAfterAtMostOneReadPastTheStop) {
    for (const MonitorKind& c : kMonitorKinds) {
        SCOPED_TRACE(c.read);
        Start(c.driverType);
        auto monitor = RunMonitor();
        ASSERT_TRUE(WaitFor([&] { return Calls(c.read) > 2; }));
        session->m_bStopMonitoring = 1;
        const unsigned readsAtTheStop = Calls(c.read);
        ASSERT_EQ(monitor.wait_for(kHangGuard), std::future_status::ready);
        EXPECT_LE(Calls(c.read), readsAtTheStop + 1);
        EXPECT_EQ(Calls("MONCloseMonitoring"), 1u);
        manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
    }
}

TEST_F(BusMonitorTest, ABusOtherThanCanHighSpeedOrKLineRunsNoMonitor) {
    Start(2);   // low-speed CAN at the connector, high-speed behind the gateway
    EXPECT_EQ(RunMonitor().get(), 1u);
    EXPECT_EQ(Calls("MONOpenMonitoring"), 0u);
    EXPECT_EQ(session->m_bMonitoringRunning, 0);
}

TEST_F(BusMonitorTest, ASecondStartEndsAtOnceAndLeavesTheFirstRunning) {
    Start(4);
    auto first = RunMonitor();
    ASSERT_TRUE(WaitFor([] { return Calls("MONOpenMonitoring") > 0; }));
    const unsigned busInfos = Calls("CHBusInfo");
    EXPECT_EQ(RunMonitor().get(), 0u);
    EXPECT_EQ(Calls("CHBusInfo"), busInfos);
    EXPECT_EQ(session->m_bMonitoringRunning, 1);
    session->m_bStopMonitoring = 1;
    EXPECT_EQ(first.get(), 0u);
}

TEST_F(BusMonitorTest, ClosingTheChannelStopsTheMonitorThatTheExportStarted) {
    Start(4);
    EXPECT_EQ(BroskDoMonitoring(session), 1);
    ASSERT_TRUE(WaitFor([&] { return Calls("MONGetCANMonitoringData") > 0; }));
    EXPECT_EQ(BroskCloseCh(session, 1, &log), 1);
    EXPECT_EQ(session->m_bMonitoringRunning, 0);
    EXPECT_EQ(Calls("MONCloseMonitoring"), 1u);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
}

// A monitor held up in a send to a window whose thread does not pump outlives the close's
// wait; the session destroyed meanwhile stays until the monitor ends, which then frees it.
TEST_F(BusMonitorTest, ASessionDestroyedUnderItsMonitorIsLeftToTheMonitor) {
    scale.Use("0");
    Start(4);
    FrameReceiver receiver(FrameReceiver::Start::Held);
    session->m_pMonitorWindow = receiver.window();
    auto monitor = RunMonitor();
    ASSERT_TRUE(WaitFor([] { return Calls("MONGetCANMonitoringData") > 0; }));
    EXPECT_EQ(manager().CloseChannel(session, 1, &log), 1);
    ASSERT_EQ(session->m_bMonitoringRunning, CSgCom25::kMonitorRunning) << "the monitor still waits in its send";
    manager().DestroySgCom(session);
    EXPECT_EQ(session->m_bMonitoringRunning, CSgCom25::kMonitorOwnsSession) << "the session is the monitor's now";
    EXPECT_EQ(session->m_bStopMonitoring, 1);
    receiver.Release();
    ASSERT_EQ(monitor.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(monitor.get(), 0u);
    session = nullptr;   // freed by the monitor
    EXPECT_EQ(receiver.identifiers(), (std::vector<std::uint32_t>{0x4F0, 0x4F1}));
}

// At wait scale 0 (every test run) a monitor still pauses at least a millisecond between its
// reads, and its pauses do not move the process's tick count, which other waits count on.
TEST_F(BusMonitorTest, AtWaitScaleZeroEitherMonitorPausesAtLeastAMillisecondBetweenItsReads) {
    scale.Use("0");
    for (const MonitorKind& c : kMonitorKinds) {
        SCOPED_TRACE(c.read);
        Start(c.driverType);
        const auto start = Clock::now();
        const DWORD ticksAtStart = GetTickCount();
        auto monitor = RunMonitor();
        const bool reading = WaitFor([&] { return Calls(c.read) > 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session->m_bStopMonitoring = 1;
        monitor.wait();
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const DWORD ticks = GetTickCount() - ticksAtStart;
        EXPECT_TRUE(reading);
        EXPECT_LE(Calls(c.read), static_cast<unsigned>(elapsedMs) + 1) << "reads in " << elapsedMs << " ms";
        EXPECT_LE(ticks, static_cast<DWORD>(elapsedMs) + 5) << "tick count moved by the pauses";
        manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
    }
}

// Each way a monitor fails ends its thread by itself (or, for the close of the K-line monitor,
// at the stop) with 0, closes what it opened and leaves the session free for the next monitor.
TEST_F(BusMonitorTest, EachFailureEndsTheMonitorWithZero) {
    using dorvex::sim::FaultKind;
    struct Case {
        const char* what;
        int driverType;
        const char* failing;
        FaultKind kind;
        bool stopped;               // the monitor runs until it is told to stop
        unsigned closes;            // MONCloseMonitoring calls
        const char* notReached;     // a runtime function the monitor must not call after the failure
    } cases[] = {
        {"bus information not read", 4, "CHBusInfo", FaultKind::GlobalError, false, 0, "MONOpenMonitoring"},
        {"CAN monitoring not opened", 4, "MONOpenMonitoring", FaultKind::GlobalError, false, 0,
         "MONGetCANMonitoringData"},
        {"CAN frames not read", 4, "MONGetCANMonitoringData", FaultKind::GlobalError, false, 1,
         "MONFreeCANMonitoringData"},
        {"CAN frames not given back", 4, "MONFreeCANMonitoringData", FaultKind::GlobalError, false, 1, nullptr},
        {"the runtime's fatal error", 4, "MONGetCANMonitoringData", FaultKind::Fatal, false, 0,
         "MONFreeCANMonitoringData"},
        {"K-line monitoring not opened", 1, "MONOpenMonitoring", FaultKind::GlobalError, false, 0,
         "MONLowLevelReadKLineMonitoring"},
        {"K-line events not read", 1, "MONLowLevelReadKLineMonitoring", FaultKind::GlobalError, false, 1, nullptr},
        {"K-line monitoring not closed", 1, "MONCloseMonitoring", FaultKind::GlobalError, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.driverType);
        Inject(c.failing, c.kind, 1010, "monitor fault");
        auto monitor = RunMonitor();
        if (c.stopped) {
            ASSERT_TRUE(WaitFor([] { return Calls("MONLowLevelReadKLineMonitoring") > 0; }));
            session->m_bStopMonitoring = 1;
        }
        ASSERT_EQ(monitor.wait_for(kHangGuard), std::future_status::ready) << "the monitor still runs";
        EXPECT_EQ(monitor.get(), 0u);
        EXPECT_EQ(Calls("MONCloseMonitoring"), c.closes);
        if (c.notReached) {
            EXPECT_EQ(Calls(c.notReached), 0u) << c.notReached;
        }
        EXPECT_EQ(session->m_bMonitoringRunning, 0);
        session->m_bStopMonitoring = 0;
        manager().DestroySgCom(session);
        session = nullptr;
        dorvex::sim::Reset();
    }
}

TEST_F(BusMonitorTest, WithoutAStartedRuntimeNoMonitorRuns) {
    WriteWorkshop(1, "", DriverJson(), MonitorEcuJson(4));
    ASSERT_NE(CreateSession(), nullptr);
    EXPECT_EQ(RunMonitor().get(), 0u);
    EXPECT_EQ(Calls("CHBusInfo"), 0u);
    EXPECT_EQ(session->m_bMonitoringRunning, 0);
}
