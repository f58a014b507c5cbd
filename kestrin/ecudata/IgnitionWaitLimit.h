#pragma once
// The one limit of every wait for the operator to switch the ignition: a wait gives up once
// the tick count shows 300 seconds since it began, so that a job never hangs on an ignition
// that nobody switches.
#include "afx/Types.h"
#include "win32/Clock.h"

class CIgnitionWaitLimit {
public:
    static constexpr DWORD kLimitMs = 300000;
    // Catalogue row of the message when a wait gives up; %1% is the limit in seconds.
    static constexpr int kGiveUpRow = 1930;

    // stepMs: the pause of each look.
    explicit CIgnitionWaitLimit(DWORD stepMs = 100) : m_start(GetTickCount()), m_stepMs(stepMs) {}
    // True once the limit has passed. Each look also sleeps a short, scaled step, so that a
    // wait at any scale reaches its limit after the same number of looks.
    bool Expired() const {
        Sleep(m_stepMs);
        return GetTickCount() - m_start >= kLimitMs;
    }
    static constexpr DWORD Seconds() { return kLimitMs / 1000; }

private:
    DWORD m_start;
    DWORD m_stepMs;
};
