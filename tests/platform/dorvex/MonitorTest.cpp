/*
 * Exercises CAN and K-line monitoring on a simulated ECU whose description schedules frames and
 * events at given times; the last of each, at 600000, stays beyond the tests' short waits. Read
 * takes one frame list from the runtime, copies it into Frame values up to the closing frame, and
 * gives the list back. sim::SendCanFrame and sim::SendKLineEvent add traffic while a monitor is
 * open. Handles for monitors, channels and lists are checked, and closing a channel takes its
 * monitors with it.
 */
#include <thread>
#include <vector>

#include "DorvexFixture.h"
#include "ScopedWaitScale.h"

namespace sim = dorvex::sim;

namespace {

// An ECU on K-line (pin 7) and high-speed CAN (pin 6) that sends three frames and three
// events; the last of each is due a long time after the monitor opened.
const char* const kMonitorEcuJson = R"({
  "ecu": { "name": "MCM21T", "resources": [ {"pin": 6, "driverType": 4}, {"pin": 7, "driverType": 1} ],
    "monitor": {
      "can": [ {"identifier": 1264, "data": "01 02 03"}, {"identifier": 1266, "at": 10},
               {"identifier": 1265, "data": "FF", "at": 600000} ],
      "kline": [ {"value": 4660, "first": 0, "second": 1, "timeStamp": 5}, {"value": 1, "first": 2, "timeStamp": 20},
                 {"value": 2, "first": 128, "timeStamp": 600000} ] } }
})";

// The defaulted equality compares identifier and bytes, so a whole read can be checked against one
// expected vector.
struct Frame {
    uint32_t identifier;
    std::vector<uint8_t> data;
    bool operator==(const Frame&) const = default;
};

class MonitorTest : public DorvexTest {
protected:
    void SetUp() override {
        DorvexTest::SetUp();
        // The wait scale is set before the workshop starts, so scheduled times take effect as
        // written.
        scale.Use("1");
        StartWorkshop(kMonitorEcuJson);
        channel = OpenChannel("MCM21T", 6, 4);
        ASSERT_NE(channel, 0u);
    }

    // The frames of one read, up to the empty frame that closes the list; the list is given back.
    std::vector<Frame> Read(DorvexHandle monitor) {
        DorvexCanFrame* list = nullptr;
        EXPECT_EQ(MONGetCANMonitoringData(monitor, &list, &global), 1);
        std::vector<Frame> frames;
        const DorvexCanFrame* frame = list;
        // Stops at the frame whose link.next is null. That closing frame is checked for identifier
        // 0 but is not collected.
        for (; frame && frame->link.next; frame = reinterpret_cast<const DorvexCanFrame*>(frame->link.next)) {
            frames.push_back({frame->identifier, std::vector<uint8_t>(frame->data, frame->data + frame->length)});
        }
        EXPECT_NE(frame, nullptr);
        if (frame) {
            EXPECT_EQ(frame->identifier, 0u);
        }
        // The list is freed even when the checks above failed, and the free must report success.
        EXPECT_EQ(MONFreeCANMonitoringData(list), 1);
        return frames;
    }

    ScopedWaitScale scale;
    DorvexHandle channel = 0;
};

}  // namespace

TEST_F(MonitorTest, CanFramesComeOnceTheyAreDueAndOnlyOnce) {
    const DorvexHandle monitor = MONOpenMonitoring(channel, &global);
    ASSERT_NE(monitor, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // After 30 ms, 1264 (0x4F0) with bytes 01 02 03 and 1266 (0x4F2, due at 10) with no data have
    // arrived. 1265 (0x4F1) is due only at 600000.
    EXPECT_EQ(Read(monitor), (std::vector<Frame>{{0x4F0, {1, 2, 3}}, {0x4F2, {}}}));
    // A frame is delivered once, so an immediate second read is empty.
    EXPECT_TRUE(Read(monitor).empty());
    // What the ECU sends while the monitor runs comes with the next read.
    EXPECT_TRUE(sim::SendCanFrame("mcm21t", 0x4F1, {0xAA, 0xBB}));
    EXPECT_EQ(Read(monitor), (std::vector<Frame>{{0x4F1, {0xAA, 0xBB}}}));
    EXPECT_EQ(MONCloseMonitoring(monitor), 1);
    // With the monitor closed, sending a frame is refused and no runtime error is set.
    EXPECT_FALSE(sim::SendCanFrame("MCM21T", 0x4F1, {}));
    EXPECT_FALSE(TakeError().set);
}

TEST_F(MonitorTest, KLineEventsFillTheBufferUpToItsCapacity) {
    // The monitor opens on a second channel: pin 7 with driver type 1, the ECU's K-line resource.
    const DorvexHandle monitor = MONOpenMonitoring(OpenChannel("MCM21T", 7, 1), &global);
    ASSERT_NE(monitor, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DorvexKLineEvent events[4] = {};
    // With room for one event, only the first (timeStamp 5) is returned. The event at 20 stays
    // buffered, so the next read of up to four returns it plus the injected one, a count of 2.
    ASSERT_EQ(MONLowLevelReadKLineMonitoring(monitor, events, 1), 1);
    EXPECT_EQ(events[0].value, 4660);
    EXPECT_EQ(events[0].secondCode, 1);
    EXPECT_EQ(events[0].timeStamp, 5u);
    ASSERT_EQ(sim::SendKLineEvent("MCM21T", {7, 3, 4, 99}), true);
    ASSERT_EQ(MONLowLevelReadKLineMonitoring(monitor, events, 4), 2);
    EXPECT_EQ(events[0].firstCode, 2);
    EXPECT_EQ(events[1].value, 7);
    // The event at 600000 is not yet due, so a third read returns 0 without an error.
    EXPECT_EQ(MONLowLevelReadKLineMonitoring(monitor, events, 4), 0);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(MonitorTest, WrongMonitorsAndListsAreRefused) {
    DorvexCanFrame* list = nullptr;
    // 12345 is no monitor handle, and channel 0 opens no monitor.
    EXPECT_EQ(MONGetCANMonitoringData(12345, &list, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
    EXPECT_EQ(MONOpenMonitoring(0, &global), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
    DorvexCanFrame own{};
    // A list the runtime did not hand out is refused with ARGUMENT. A null list is accepted as
    // nothing to free.
    EXPECT_EQ(MONFreeCANMonitoringData(&own), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(MONFreeCANMonitoringData(nullptr), 1);
    EXPECT_FALSE(TakeError().set);

    // Closing the channel closes its monitors.
    const DorvexHandle monitor = MONOpenMonitoring(channel, &global);
    ASSERT_EQ(CMCloseChannel(channel), 1);
    DorvexKLineEvent events[1];
    // Once the channel is closed, the monitor's handle is invalid for both reading and closing.
    EXPECT_EQ(MONLowLevelReadKLineMonitoring(monitor, events, 1), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
    EXPECT_EQ(MONCloseMonitoring(monitor), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}
