#pragma once
// The runtime's error stores: the global store, one per channel, one per varcoding.
// A store keeps the last error raised in it until it is reset. The global store is one
// per calling thread: a thread reads, takes and resets the global errors of its own
// calls only, whatever another thread's calls raise meanwhile.
#include <cstdint>
#include <map>
#include <string>

#include "dorvex/Types.h"

namespace dorvex {

struct ErrorRecord {
    bool set = false;
    std::uint16_t number = 0;
    std::string text;
};

class ErrorStores {
public:
    static constexpr DorvexErrorHandle kGlobal = 1;

    ErrorStores();
    DorvexErrorHandle Create(DorvexErrorHandle handle);
    void Remove(DorvexErrorHandle handle);
    // 0 and kGlobal name the calling thread's global store; an unknown handle gives null.
    ErrorRecord* Find(DorvexErrorHandle handle);
    // Sets the error in the store, or in the calling thread's global store when there is
    // no such store; gives the store it was set in.
    DorvexErrorHandle Raise(DorvexErrorHandle handle, std::uint16_t number, const std::string& text);

private:
    // The calling thread's global store. It lives with the thread (an id of an ended
    // thread can come back for a new one) and belongs to one set of stores: a new set, as
    // after a reset of the simulation, starts with every thread's global store empty.
    ErrorRecord& Global();

    std::map<DorvexErrorHandle, ErrorRecord> m_stores;
    std::uint64_t m_generation;
};

}  // namespace dorvex
