#pragma once
// The ignition of an interface card follows a script: a list of states, each held
// for a number of queries or for a time; the last state holds for good. Time is the
// tick count of the win32 clock, so a caller's scaled waits move the script as far as
// the waits it asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dorvex {

struct IgnitionStep {
    bool on = true;
    unsigned queries = 1;            // used when ms is 0
    unsigned ms = 0;                 // held for this long once the step is reached
};

class IgnitionScript {
public:
    using Ticks = std::uint32_t;     // GetTickCount()

    IgnitionScript() = default;
    IgnitionScript(std::vector<IgnitionStep> steps, Ticks start);

    // A query of the caller: answers and counts against the current step.
    bool Query(Ticks now);
    // The state that the simulated ECUs see; counts nothing.
    bool Peek(Ticks now);
    // How often the ignition came on after being off, and when it last did.
    unsigned Cycles() const { return m_cycles; }
    Ticks OnSince() const { return m_onSince; }

private:
    void Advance(Ticks now);

    std::vector<IgnitionStep> m_steps;
    std::size_t m_index = 0;
    unsigned m_queries = 0;
    Ticks m_stepStart = 0;
    unsigned m_cycles = 0;
    Ticks m_onSince = 0;
};

}  // namespace dorvex
