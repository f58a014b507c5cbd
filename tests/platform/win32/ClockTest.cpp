#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "ScopedEnv.h"
#include "ScopedWaitRecord.h"
#include "ScopedWaitScale.h"
#include "win32/Clock.h"
#include "win32/Stop.h"

using namespace std::chrono_literals;

namespace {

class WaitScaleEnv : public ::testing::Test {
protected:
    void Use(const char* value) { m_scale.Use(value); }

private:
    ScopedWaitScale m_scale;
};

TEST_F(WaitScaleEnv, ReadsTheScaleAndReportsNonsenseBeforeTakingTheDefault) {
    struct Case {
        const char* value;
        double scale;
        const char* reported;   // what stderr says; nullptr: nothing
    };
    const Case cases[] = {
        {"0", 0.0, nullptr},   {"0.5", 0.5, nullptr}, {"2", 2.0, nullptr},      {" 3 ", 3.0, nullptr},
        {"1000", 1000.0, nullptr}, {"", 1.0, nullptr}, {nullptr, 1.0, nullptr},
        {"-3", 1.0, "KESTRIN_WAIT_SCALE=-3 is negative; the default 1 is taken\n"},
        {"1001", 1.0, "KESTRIN_WAIT_SCALE=1001 is above 1000; the default 1 is taken\n"},
        {"inf", 1.0, "KESTRIN_WAIT_SCALE=inf is above 1000; the default 1 is taken\n"},
        {"abc", 1.0, "KESTRIN_WAIT_SCALE=abc is no number; the default 1 is taken\n"},
        {"5x", 1.0, "KESTRIN_WAIT_SCALE=5x is no number; the default 1 is taken\n"},
        {"nan", 1.0, "KESTRIN_WAIT_SCALE=nan is no number; the default 1 is taken\n"},
    };
    for (const auto& c : cases) {
        Use(c.value);
        ::testing::internal::CaptureStderr();
        EXPECT_DOUBLE_EQ(win32::WaitScale(), c.scale) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.reported ? c.reported : "");
    }
}

TEST_F(WaitScaleEnv, PeerTimeoutsKeepTheirFloorOfOneSecond) {
    struct Case {
        const char* scale;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds scaled;
        std::chrono::milliseconds peer;
    };
    const Case cases[] = {
        {"0", 30s, 0ms, 1000ms},         {"0", 500ms, 0ms, 500ms},        {"0.5", 30s, 15s, 15s},
        {"0.5", 1500ms, 750ms, 1000ms},  {"2", 500ms, 1000ms, 1000ms},    {"2", 300ms, 600ms, 600ms},
        {"1", 1234ms, 1234ms, 1234ms},
    };
    for (const auto& c : cases) {
        Use(c.scale);
        EXPECT_EQ(win32::ScaledWait(c.timeout), c.scaled) << c.scale << " " << c.timeout.count();
        EXPECT_EQ(win32::PeerTimeout(c.timeout), c.peer) << c.scale << " " << c.timeout.count();
    }
}

TEST_F(WaitScaleEnv, PollPeriodsKeepTheirFloorOfOneMillisecond) {
    const struct {
        const char* scale;
        std::chrono::milliseconds period;
        std::chrono::milliseconds poll;
    } cases[] = {
        {"0", 5ms, 1ms}, {"0", 200ms, 1ms}, {"0.001", 200ms, 1ms}, {"0.5", 5ms, 3ms}, {"1", 5ms, 5ms},
        {"2", 5ms, 10ms}, {"1", 0ms, 1ms},
    };
    for (const auto& c : cases) {
        Use(c.scale);
        EXPECT_EQ(win32::PollPeriod(c.period), c.poll) << c.scale << " " << c.period.count();
    }
}

// Sleeps of fifty hours in all return (within the hang guard, which only sleeps that were slept
// would meet), and the tick count has seen the fifty hours pass.
TEST_F(WaitScaleEnv, ScaledSleepsReturnAtOnceButTheTickCountSeesTheTimePass) {
    Use("0");
    constexpr DWORD kHour = 3'600'000;
    const auto realStart = std::chrono::steady_clock::now();
    const DWORD tickStart = GetTickCount();
    for (int i = 0; i < 50; ++i) Sleep(kHour);   // a countdown of fifty hours
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, kHangGuard);
    EXPECT_GE(GetTickCount() - tickStart, 50 * kHour);

    Use("0.01");
    const auto scaledStart = std::chrono::steady_clock::now();
    Sleep(2000);
    EXPECT_GE(std::chrono::steady_clock::now() - scaledStart, 20ms);
}

// A test can have its one long wait run whole while every shorter one runs at the scale.
TEST_F(WaitScaleEnv, WaitsFromTheFullWaitLengthOnRunWholeWhateverTheScale) {
    ScopedEnv from("KESTRIN_FULL_WAIT_FROM");
    from.Set("150");
    Use("0");
    EXPECT_EQ(win32::ScaledWait(149ms), 0ms);   // below the length: skipped
    EXPECT_EQ(win32::ScaledWait(150ms), 150ms);
    EXPECT_EQ(win32::ScaledWait(1h), 1h);
    const auto wholeStart = std::chrono::steady_clock::now();
    Sleep(150);
    EXPECT_GE(std::chrono::steady_clock::now() - wholeStart, 150ms);
    EXPECT_EQ(win32::PeerTimeout(30s), 30s);
    EXPECT_EQ(win32::PeerTimeout(100ms), 100ms);

    for (const char* nonsense : {"x", "-5", "10ms"}) {
        from.Set(nonsense);
        Use("0");
        ::testing::internal::CaptureStderr();
        const auto scaledStart = std::chrono::steady_clock::now();
        Sleep(3'600'000);   // an hour, skipped: only a sleep that was slept meets the hang guard
        EXPECT_LT(std::chrono::steady_clock::now() - scaledStart, kHangGuard) << nonsense;
        EXPECT_EQ(win32::ScaledWait(1h), 0ms) << nonsense;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("KESTRIN_FULL_WAIT_FROM=") + nonsense +
                      " is no number of milliseconds; every wait is scaled\n");
    }
}

TEST_F(WaitScaleEnv, EachThreadRecordsTheWaitsItAskedBeforeScaling) {
    Use("0.5");
    ScopedWaitRecord record;
    Sleep(40);
    Sleep(0);
    Sleep(10);
    std::vector<DWORD> otherThread;
    std::thread([&] {
        Sleep(7);
        otherThread = win32::RecordedWaits();
    }).join();
    EXPECT_EQ(record.Waits(), (std::vector<DWORD>{40, 0, 10}));
    EXPECT_EQ(record.TotalMs(), 50u);
    EXPECT_EQ(otherThread, (std::vector<DWORD>{7}));

    record.Clear();
    Use("0");
    for (DWORD i = 0; i < win32::kRecordedWaitsKept + 3; ++i) Sleep(i);
    const std::vector<DWORD> kept = record.Waits();
    ASSERT_EQ(kept.size(), win32::kRecordedWaitsKept);   // a waiting loop never grows it without end
    EXPECT_EQ(kept.front(), 3u);
    EXPECT_EQ(kept.back(), win32::kRecordedWaitsKept + 2);
}

// A pause whose poll the system refuses (more entries than the process may hold descriptors:
// EINVAL, as ENOMEM would be) did not wait: it is no pause that passed, but the job's stop,
// with the cause kept for its last word. A pause that waits leaves both alone.
TEST_F(WaitScaleEnv, APauseThatCannotWaitStopsTheJobWithItsCause) {
    Use("1");
    win32::ClearStop();
    Sleep(1);
    EXPECT_FALSE(win32::StopRaised());
    EXPECT_EQ(win32::SurroundingsFailureCause(), 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit none = before;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    Sleep(50);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_TRUE(win32::StopRaised());
    EXPECT_EQ(win32::SurroundingsFailureCause(), EINVAL);

    win32::ClearStop();
    EXPECT_EQ(win32::SurroundingsFailureCause(), 0);
}

TEST(Clock, FormatsLocalTimeWithEnglishNamesWhateverTheLocale) {
    std::optional<ScopedEnv> tz{std::in_place, "TZ"};
    tz->Set("UTC");
    tzset();
    std::setlocale(LC_ALL, "de_DE.UTF-8");   // when the machine has it; the C names must win either way
    EXPECT_EQ(win32::FormatLocalTime(L" %A, %B %d, %Y", 0), L" Thursday, January 01, 1970");
    EXPECT_EQ(win32::FormatLocalTime(L"%H%M%S", 3600 + 120 + 3), L"010203");
    EXPECT_EQ(win32::FormatLocalTime(L"", 0), L"");
    const std::wstring wide(300, L'x');
    EXPECT_EQ(win32::FormatLocalTime((wide + L"%Y").c_str(), 0), wide + L"1970");
    std::setlocale(LC_ALL, "C");
    tz.reset();
    tzset();
}

TEST(Clock, TestsCanFixTheWallClock) {
    win32::SetClockForTesting([] { return std::time_t{86400}; });
    EXPECT_EQ(win32::Now(), 86400);
    win32::SetClockForTesting({});
    EXPECT_LE(std::abs(win32::Now() - std::time(nullptr)), 2);
}

}  // namespace
