/*
 * Checks which debug messages reach the global and the per-channel callbacks, as chosen by the
 * debug level and the debug switch. Each callback formats its message into a global vector, and
 * SetUp empties all four vectors before each test. Messages reach the callbacks only while the
 * switch is on. The last test has a callback call back into the runtime and bounds the test in
 * time.
 */
#include <cstdarg>
#include <cstdio>

#include "DorvexFixture.h"

namespace sim = dorvex::sim;

namespace {

// Globals keep the messages, because the callbacks are plain function pointers with no context
// argument.
std::vector<std::string> g_info, g_errors;
std::vector<std::pair<int32_t, std::string>> g_channelInfo, g_channelErrors;

// vsnprintf truncates at 1023 characters and always terminates the buffer, so longer messages
// arrive cut off.
std::string Format(const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

void Info(const char* format, va_list args) { g_info.push_back(Format(format, args)); }
void Error(const char* format, va_list args) { g_errors.push_back(Format(format, args)); }
void ChannelInfo(int32_t channel, const char* format, va_list args) {
    g_channelInfo.emplace_back(channel, Format(format, args));
}
void ChannelError(int32_t channel, const char* format, va_list args) {
    g_channelErrors.emplace_back(channel, Format(format, args));
}

// A debug callback that calls the runtime: no lock may be held while it runs.
void AskingInfo(const char* format, va_list args) {
    g_info.push_back(Format(format, args));
    // rfind with position 0 tests for a prefix: only the unlock message triggers the nested call
    // into the runtime.
    if (g_info.back().rfind("CMUnlockResources", 0) == 0) CNGetDORVEXLibraryVersion();
}

}  // namespace

class DorvexDebugOutputTest : public DorvexTest {
protected:
    void SetUp() override {
        DorvexTest::SetUp();
        g_info.clear();
        g_errors.clear();
        g_channelInfo.clear();
        g_channelErrors.clear();
    }
};

TEST_F(DorvexDebugOutputTest, LevelAndSwitchChooseWhatReachesTheCallbacks) {
    StartWorkshop();
    DorvexSetDebugInfoCallback(Info);
    DorvexSetDebugErrorCallback(Error);
    // With level 2 and the switch still off, the unlock reaches no callback.
    DorvexSetDebugLevel(2);
    CMUnlockResources();
    EXPECT_TRUE(g_info.empty());  // the switch is still off

    DorvexSetDebugSwitch(2);
    ASSERT_EQ(g_info.size(), 1u);
    // Turning the switch on is itself logged, with its argument.
    EXPECT_EQ(g_info[0], "DorvexSetDebugSwitch(on=2)");
    g_info.clear();
    CMUnlockResources();
    ASSERT_EQ(g_info.size(), 1u);
    EXPECT_EQ(g_info[0], "CMUnlockResources() = 1");

    DorvexSetDebugLevel(1);
    CMUnlockResources();
    DorvexDriverValue(3);
    // At level 1 the unlock is no longer logged, but the failing DorvexDriverValue(3) reaches the
    // error callback.
    EXPECT_EQ(g_info.size(), 1u);  // level 1 passes errors only
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "error 1017: no driver of code 3");
    // Clears the global error that DorvexDriverValue left behind.
    TakeError();
}

TEST_F(DorvexDebugOutputTest, CallsOnAChannelGoToTheChannelCallbacksWithTheChannel) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    DorvexSetChannelDebugInfoCallback(ChannelInfo);
    DorvexSetChannelDebugErrorCallback(ChannelError);
    DorvexSetChannelDebugLevel(3);
    DorvexSetDebugSwitch(2);
    int32_t value = 0;
    CCGetComParameter(channel, "CP_NOSUCH", &value, 1);
    ASSERT_EQ(g_channelErrors.size(), 1u);
    // The channel callbacks receive the channel handle as an int32_t.
    EXPECT_EQ(g_channelErrors[0].first, static_cast<int32_t>(channel));
    EXPECT_EQ(g_channelErrors[0].second, "error 2020: unknown communication parameter CP_NOSUCH");
    ASSERT_EQ(g_channelInfo.size(), 1u);
    // Only the prefix is compared, since the full text also holds the call's arguments.
    EXPECT_EQ(g_channelInfo[0].second.rfind("CCGetComParameter(", 0), 0u);
}

TEST_F(DorvexDebugOutputTest, DebugCallbackMayCallTheRuntime) {
    // The 20-second bound makes a hang in the nested call fail the test instead of stalling the
    // run.
    WithinSeconds(20, [] {
        DorvexSetDebugInfoCallback(AskingInfo);
        DorvexSetDebugLevel(4);
        DorvexSetDebugSwitch(2);
        CMUnlockResources();
        ASSERT_EQ(g_info.size(), 3u);  // the switch, the unlock and the version asked from inside
        EXPECT_EQ(g_info[1], "CMUnlockResources() = 1");
        EXPECT_EQ(g_info[2].rfind("CNGetDORVEXLibraryVersion() = ", 0), 0u);
        DorvexSetDebugSwitch(0);
    });
}
