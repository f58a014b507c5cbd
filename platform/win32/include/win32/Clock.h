#pragma once
// The one clock of the system. Every sleep and countdown goes through it so that
// KESTRIN_WAIT_SCALE (default 1, 0 in tests) can scale them; waits for a peer keep
// a floor of one second so that a stalled peer is still seen as stalled.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "afx/Types.h"

// Milliseconds of a steady clock. The time that scaled sleeps skipped is counted as passed,
// so a countdown that sleeps between its looks at the tick count ends after as many looks
// whatever the scale.
DWORD GetTickCount();
// Sleeps ms milliseconds times the wait scale, and notes ms in the calling thread's
// wait record. A stop (win32/Stop.h) ends the sleep at once; what it did not sleep counts as
// passed in the tick count.
void Sleep(DWORD ms);

namespace win32 {

// As Sleep, but sleeps the whole time also after a stop: the time a request already on its way
// takes (what the simulated runtime models of an ECU's answer), which a stop lets finish.
void SleepWhole(DWORD ms);

// KESTRIN_WAIT_SCALE, read at the first use: a number from 0 to 1000; a value that is no
// number, negative or above 1000 counts as the default 1 and is reported on stderr.
double WaitScale();
// Reads KESTRIN_WAIT_SCALE and KESTRIN_FULL_WAIT_FROM again (tests that change them).
void ResetWaitScaleForTesting();
// The wait times the scale; a wait of at least KESTRIN_FULL_WAIT_FROM milliseconds, where that
// is set, at its full length (a test runs one long wait whole, the waits before it at scale 0).
std::chrono::milliseconds ScaledWait(std::chrono::milliseconds wait);
// A time-out for a peer (the back-end, a thread, an ECU): scaled, but never below one second
// unless the unscaled time-out is itself shorter.
std::chrono::milliseconds PeerTimeout(std::chrono::milliseconds timeout);
// The period of a loop that polls (a timer, a bus monitor): scaled like a wait, but never below
// 1 ms, so that such a loop does not spin at wait scale 0. Sleeping it is no wait of the job:
// unlike Sleep it is neither recorded nor counted into the tick count.
std::chrono::milliseconds PollPeriod(std::chrono::milliseconds period);

// The calling thread's record of its waits: the milliseconds that each Sleep asked for,
// before scaling, oldest first. Tests assert the waits of a sequence with it instead of
// sleeping them. The record keeps the last kRecordedWaitsKept waits.
constexpr std::size_t kRecordedWaitsKept = 4096;
std::vector<DWORD> RecordedWaits();
void ClearRecordedWaits();

// Wall-clock time; tests fix it so that log lines and dates are reproducible.
std::time_t Now();
void SetClockForTesting(std::function<std::time_t()> clock);   // empty function: the real clock

// strftime in the C locale on local time; %A and %B give English names.
std::wstring FormatLocalTime(const wchar_t* format, std::time_t when);

}  // namespace win32
