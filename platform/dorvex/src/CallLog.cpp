#include "CallLog.h"

#include <algorithm>

namespace dorvex {

unsigned CallLog::Count(std::string_view function) {
    auto it = m_counts.find(function);
    if (it == m_counts.end()) it = m_counts.emplace(std::string(function), 0u).first;
    return ++it->second;
}

unsigned CallLog::Calls(std::string_view function) const {
    auto it = m_counts.find(function);
    return it == m_counts.end() ? 0 : it->second;
}

unsigned long long CallLog::Open(std::string function, std::string arguments) {
    if (m_entries.size() >= kMaxEntries) m_entries.erase(m_entries.begin(), m_entries.begin() + kMaxEntries / 10);
    m_entries.push_back({m_next, {std::move(function), std::move(arguments), {}}});
    return m_next++;
}

void CallLog::Close(unsigned long long sequence, std::string result) {
    auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                           [&](const Entry& e) { return e.sequence == sequence; });
    if (it != m_entries.rend()) it->entry.result = std::move(result);
}

std::vector<sim::TraceEntry> CallLog::Entries() const {
    std::vector<sim::TraceEntry> entries;
    entries.reserve(m_entries.size());
    for (const Entry& e : m_entries) entries.push_back(e.entry);
    return entries;
}

void CallLog::ClearTrace() { m_entries.clear(); }

}  // namespace dorvex
