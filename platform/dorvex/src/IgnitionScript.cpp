/*
 * Query and Peek both first advance the script to the step that holds at now; only Query counts
 * toward a step held for a number of queries.
 */
#include "IgnitionScript.h"

namespace dorvex {

IgnitionScript::IgnitionScript(std::vector<IgnitionStep> steps, Ticks start)
    : m_steps(std::move(steps)), m_stepStart(start) {}

void IgnitionScript::Advance(Ticks now) {
    // The loop stops at the last step, so that step holds for good.
    while (m_index + 1 < m_steps.size()) {
        const IgnitionStep& step = m_steps[m_index];
        if (step.ms > 0) {
            // Unsigned differences stay right when the tick count wraps.
            if (static_cast<Ticks>(now - m_stepStart) < step.ms) return;
            // The start advances by the step's own length, not to now, so time overrun in one step
            // counts toward the next.
            m_stepStart += step.ms;
        } else {
            if (m_queries < step.queries) return;
            m_stepStart = now;
        }
        ++m_index;
        m_queries = 0;
        // Only an off-to-on change counts as a cycle; its on-time is the new step's start.
        if (!step.on && m_steps[m_index].on) {
            ++m_cycles;
            m_onSince = m_stepStart;
        }
    }
}

bool IgnitionScript::Query(Ticks now) {
    Advance(now);
    if (m_steps.empty()) return true;
    ++m_queries;
    return m_steps[m_index].on;
}

bool IgnitionScript::Peek(Ticks now) {
    Advance(now);
    return m_steps.empty() || m_steps[m_index].on;
}

}  // namespace dorvex
