/*
 * Counts calls per function and keeps their trace in a deque that holds at most kMaxEntries
 * entries, dropping the oldest entry first. Sequence numbers keep rising, so a call holds its
 * number from Open to Close even while older entries are evicted.
 */
#include "CallLog.h"

namespace dorvex {

unsigned CallLog::Count(std::string_view function) {
    auto it = m_counts.find(function);
    if (it == m_counts.end()) it = m_counts.emplace(std::string(function), 0u).first;
    // The first call of a function returns 1, because the counter starts at 0 and is incremented
    // before it is returned.
    return ++it->second;
}

unsigned CallLog::Calls(std::string_view function) const {
    auto it = m_counts.find(function);
    return it == m_counts.end() ? 0 : it->second;
}

unsigned long long CallLog::Open(std::string function, std::string arguments) {
    // Evicting the front entry advances m_first, so the index arithmetic in Find stays right for
    // the entries that remain.
    if (m_entries.size() >= kMaxEntries) {
        m_entries.pop_front();
        ++m_first;
    }
    m_entries.push_back({std::move(function), std::move(arguments), {}, {}});
    return m_next++;
}

sim::TraceEntry* CallLog::Find(unsigned long long sequence) {
    // An evicted or cleared sequence gives null, so closing it or adding a message to it does
    // nothing.
    if (sequence < m_first || sequence - m_first >= m_entries.size()) return nullptr;
    return &m_entries[static_cast<std::size_t>(sequence - m_first)];
}

void CallLog::Close(unsigned long long sequence, std::string result) {
    if (sim::TraceEntry* entry = Find(sequence)) entry->result = std::move(result);
}

void CallLog::AddMessage(unsigned long long sequence, std::string message) {
    if (sim::TraceEntry* entry = Find(sequence)) entry->messages.push_back(std::move(message));
}

std::vector<sim::TraceEntry> CallLog::Entries() const { return {m_entries.begin(), m_entries.end()}; }

void CallLog::ClearTrace() {
    m_entries.clear();
    // New entries continue from m_next, so sequences opened before the clear no longer resolve.
    m_first = m_next;
}

}  // namespace dorvex
