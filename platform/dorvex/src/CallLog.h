#pragma once
// Call counts per function and the trace of the calls: a bounded ring of the last
// kMaxEntries calls, so that a call's cost does not grow with the trace.
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dorvex/Simulation.h"

namespace dorvex {

class CallLog {
public:
    static constexpr std::size_t kMaxEntries = 100000;

    // Counts a call of the function; returns its number, from 1.
    unsigned Count(std::string_view function);
    unsigned Calls(std::string_view function) const;
    // Opens a call's trace entry; its sequence number closes it with the result.
    unsigned long long Open(std::string function, std::string arguments);
    void Close(unsigned long long sequence, std::string result);
    // A message of the call's exchange with an ECU, in the order sent and received.
    void AddMessage(unsigned long long sequence, std::string message);
    std::vector<sim::TraceEntry> Entries() const;
    void ClearTrace();

private:
    // The entry of a call, while the ring still holds it.
    sim::TraceEntry* Find(unsigned long long sequence);

    std::map<std::string, unsigned, std::less<>> m_counts;
    std::deque<sim::TraceEntry> m_entries;
    unsigned long long m_first = 1;   // sequence number of m_entries.front()
    unsigned long long m_next = 1;
};

}  // namespace dorvex
