#include "win32/Clock.h"

#include "win32/Stop.h"
#include "win32/ThreadOwned.h"

#include "afx/OneLine.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double kUnread = -1.0;
constexpr double kDefaultScale = 1.0;
// Beyond this a wait of a second would last a quarter of an hour: a typing error.
constexpr double kLargestScale = 1000.0;
std::atomic<double> g_scale{kUnread};
// Milliseconds that scaled sleeps did not sleep.
std::atomic<std::int64_t> g_skippedMs{0};

double readScale() {
    const char* text = std::getenv("KESTRIN_WAIT_SCALE");
    if (!text || !*text) return kDefaultScale;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    const char* fault = nullptr;
    if (end == text || (end && *end) || std::isnan(value)) {
        fault = "is no number";
    } else if (value < 0.0) {
        fault = "is negative";
    } else if (value > kLargestScale) {
        fault = "is above 1000";
    }
    if (!fault) return value;
    std::fprintf(stderr, "KESTRIN_WAIT_SCALE=%s %s; the default %g is taken\n", afx::OneLineUtf8(text).c_str(), fault,
                 kDefaultScale);
    return kDefaultScale;
}

// KESTRIN_FULL_WAIT_FROM: waits of at least this many milliseconds run at their full length
// whatever the scale, so that a test can have one long wait run whole while everything before
// it runs at scale 0. 0: none; kUnreadFrom until read.
constexpr long long kUnreadFrom = -1;
std::atomic<long long> g_fullFrom{kUnreadFrom};

long long readFullFrom() {
    const char* text = std::getenv("KESTRIN_FULL_WAIT_FROM");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end || value < 0) {
        std::fprintf(stderr, "KESTRIN_FULL_WAIT_FROM=%s is no number of milliseconds; every wait is scaled\n",
                     afx::OneLineUtf8(text).c_str());
        return 0;
    }
    return value;
}

bool runsWhole(std::chrono::milliseconds wait) {
    long long from = g_fullFrom.load();
    if (from == kUnreadFrom) {
        from = readFullFrom();
        g_fullFrom.store(from);
    }
    return from > 0 && wait.count() >= from;
}

std::chrono::milliseconds scale(std::chrono::milliseconds wait, double factor) {
    if (wait.count() <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(static_cast<double>(wait.count()) * factor));
}

// A ring of the last waits of this thread; its start moves once it is full.
struct WaitRecord {
    std::vector<DWORD> waits;
    std::size_t start = 0;

    void Add(DWORD ms) {
        if (waits.size() < win32::kRecordedWaitsKept) {
            waits.push_back(ms);
            return;
        }
        waits[start] = ms;
        start = (start + 1) % waits.size();
    }
};
win32::ThreadOwned<WaitRecord> g_waits;

std::mutex g_clockLock;
std::function<std::time_t()> g_testClock;

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

DWORD GetTickCount() {
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<DWORD>(static_cast<std::uint64_t>(real.count() + g_skippedMs.load()));
}

void Sleep(DWORD ms) {
    g_waits.Get().Add(ms);
    const std::chrono::milliseconds asked(ms);
    const auto actual = win32::ScaledWait(asked);
    if (actual < asked) g_skippedMs += (asked - actual).count();
    if (actual.count() <= 0) return;
    const auto start = std::chrono::steady_clock::now();
    // A stopped job waits no more: the rest of the pause counts as passed, so that a countdown
    // or a poll bounded by the tick count ends as soon as it looks at it.
    if (!win32::WaitForStop(actual)) return;
    const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (slept < actual) g_skippedMs += (actual - slept).count();
}

namespace win32 {

void SleepWhole(DWORD ms) {
    g_waits.Get().Add(ms);
    const std::chrono::milliseconds asked(ms);
    const auto actual = ScaledWait(asked);
    if (actual < asked) g_skippedMs += (asked - actual).count();
    if (actual.count() > 0) std::this_thread::sleep_for(actual);
}

}  // namespace win32

namespace win32 {

double WaitScale() {
    double value = g_scale.load();
    if (value < 0.0) {
        value = readScale();
        g_scale.store(value);
    }
    return value;
}

void ResetWaitScaleForTesting() {
    g_scale.store(kUnread);
    g_fullFrom.store(kUnreadFrom);
}

std::chrono::milliseconds ScaledWait(std::chrono::milliseconds wait) {
    if (runsWhole(wait)) return wait;
    return scale(wait, WaitScale());
}

std::chrono::milliseconds PeerTimeout(std::chrono::milliseconds timeout) {
    const auto floor = timeout < std::chrono::seconds(1) ? timeout : std::chrono::milliseconds(std::chrono::seconds(1));
    const auto scaled = ScaledWait(timeout);
    return scaled < floor ? floor : scaled;
}

std::chrono::milliseconds PollPeriod(std::chrono::milliseconds period) {
    return std::max(ScaledWait(period), std::chrono::milliseconds(1));
}

std::vector<DWORD> RecordedWaits() {
    const WaitRecord* record = g_waits.Find();
    if (record == nullptr) return {};
    const auto start = record->waits.begin() + static_cast<std::ptrdiff_t>(record->start);
    std::vector<DWORD> waits(start, record->waits.end());
    waits.insert(waits.end(), record->waits.begin(), start);
    return waits;
}

void ClearRecordedWaits() {
    if (WaitRecord* record = g_waits.Find()) *record = WaitRecord{};
}

std::time_t Now() {
    std::function<std::time_t()> clock;
    {
        std::lock_guard lock(g_clockLock);
        clock = g_testClock;
    }
    return clock ? clock() : std::time(nullptr);
}

void SetClockForTesting(std::function<std::time_t()> clock) {
    std::lock_guard lock(g_clockLock);
    g_testClock = std::move(clock);
}

std::wstring FormatLocalTime(const wchar_t* format, std::time_t when) {
    if (!format || !*format) return {};
    std::tm local{};
    if (!localtime_r(&when, &local)) return {};
    // The C locale for this thread only: the program's own locale settings must not
    // change the names of days and months, and other threads keep theirs.
    const locale_t previous = uselocale(cLocale());
    std::wstring result;
    for (std::size_t size = 64; size <= 65536; size *= 4) {
        std::vector<wchar_t> buffer(size);
        const std::size_t length = std::wcsftime(buffer.data(), buffer.size(), format, &local);
        if (length > 0) {
            result.assign(buffer.data(), length);
            break;
        }
    }
    uselocale(previous);
    return result;
}

}  // namespace win32
