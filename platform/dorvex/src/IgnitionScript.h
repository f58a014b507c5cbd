#pragma once
// The ignition of an interface card follows a script: a list of states, each held
// for a number of queries or for a time; the last state holds for good.
#include <chrono>
#include <cstddef>
#include <vector>

namespace dorvex {

struct IgnitionStep {
    bool on = true;
    unsigned queries = 1;            // used when ms is 0
    unsigned ms = 0;                 // held for this long once the step is reached
};

class IgnitionScript {
public:
    using Clock = std::chrono::steady_clock;

    IgnitionScript() = default;
    IgnitionScript(std::vector<IgnitionStep> steps, Clock::time_point start);

    // A query of the caller: answers and counts against the current step.
    bool Query(Clock::time_point now);
    // The state that the simulated ECUs see; counts nothing.
    bool Peek(Clock::time_point now);

private:
    void Advance(Clock::time_point now);

    std::vector<IgnitionStep> m_steps;
    std::size_t m_index = 0;
    unsigned m_queries = 0;
    Clock::time_point m_stepStart{};
};

}  // namespace dorvex
