#pragma once
// The runtime's error stores: one global store, one per channel, one per varcoding.
// A store keeps the last error raised in it until it is reset.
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
    // 0 names the global store; an unknown handle gives null.
    ErrorRecord* Find(DorvexErrorHandle handle);
    // Sets the error in the store, or in the global store when there is no such store;
    // gives the store it was set in.
    DorvexErrorHandle Raise(DorvexErrorHandle handle, std::uint16_t number, const std::string& text);

private:
    std::map<DorvexErrorHandle, ErrorRecord> m_stores;
};

}  // namespace dorvex
