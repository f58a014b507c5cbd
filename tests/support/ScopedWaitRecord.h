#pragma once
// The waits that the code under test asks for on this thread, from the start of the
// scope: a test asserts the pauses of a sequence (a reboot time, the steps of an ignition
// cycle) without sleeping them, at KESTRIN_WAIT_SCALE=0.
#include <numeric>
#include <vector>

#include "win32/Clock.h"

class ScopedWaitRecord {
public:
    ScopedWaitRecord() { win32::ClearRecordedWaits(); }
    ~ScopedWaitRecord() { win32::ClearRecordedWaits(); }
    ScopedWaitRecord(const ScopedWaitRecord&) = delete;
    ScopedWaitRecord& operator=(const ScopedWaitRecord&) = delete;

    // Each Sleep's milliseconds before scaling, oldest first.
    std::vector<DWORD> Waits() const { return win32::RecordedWaits(); }
    unsigned long long TotalMs() const {
        const std::vector<DWORD> waits = Waits();
        return std::accumulate(waits.begin(), waits.end(), 0ULL);
    }
    void Clear() { win32::ClearRecordedWaits(); }
};
