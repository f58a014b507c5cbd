#pragma once
// Chooses the wait scale (KESTRIN_WAIT_SCALE) for one test and puts the one of the test run
// back at the end.
#include <optional>

#include "ScopedEnv.h"
#include "win32/Clock.h"

class ScopedWaitScale {
public:
    ScopedWaitScale() = default;
    ~ScopedWaitScale() {
        m_env.reset();
        win32::ResetWaitScaleForTesting();
    }
    ScopedWaitScale(const ScopedWaitScale&) = delete;
    ScopedWaitScale& operator=(const ScopedWaitScale&) = delete;

    // A null value removes the variable.
    void Use(const char* value) {
        m_env->Set(value);
        win32::ResetWaitScaleForTesting();
    }

private:
    std::optional<ScopedEnv> m_env{std::in_place, "KESTRIN_WAIT_SCALE"};
};
