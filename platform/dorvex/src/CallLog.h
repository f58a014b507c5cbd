#pragma once
// Call counts per function and the trace of the calls.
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
    std::vector<sim::TraceEntry> Entries() const;
    void ClearTrace();

private:
    struct Entry {
        unsigned long long sequence = 0;
        sim::TraceEntry entry;
    };
    std::map<std::string, unsigned, std::less<>> m_counts;
    std::vector<Entry> m_entries;
    unsigned long long m_next = 1;
};

}  // namespace dorvex
