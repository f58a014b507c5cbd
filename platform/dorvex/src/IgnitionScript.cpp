#include "IgnitionScript.h"

namespace dorvex {

IgnitionScript::IgnitionScript(std::vector<IgnitionStep> steps, Clock::time_point start)
    : m_steps(std::move(steps)), m_stepStart(start) {}

void IgnitionScript::Advance(Clock::time_point now) {
    while (m_index + 1 < m_steps.size()) {
        const IgnitionStep& step = m_steps[m_index];
        if (step.ms > 0) {
            const auto end = m_stepStart + std::chrono::milliseconds(step.ms);
            if (now < end) return;
            m_stepStart = end;
        } else {
            if (m_queries < step.queries) return;
            m_stepStart = now;
        }
        ++m_index;
        m_queries = 0;
    }
}

bool IgnitionScript::Query(Clock::time_point now) {
    Advance(now);
    if (m_steps.empty()) return true;
    ++m_queries;
    return m_steps[m_index].on;
}

bool IgnitionScript::Peek(Clock::time_point now) {
    Advance(now);
    return m_steps.empty() || m_steps[m_index].on;
}

}  // namespace dorvex
