/*
 * Holds armed faults with the call count at arming and their origin, so Clear drops one origin at
 * once and Take finds the first fault firing on a call.
 */
#include "FaultPlan.h"

#include <algorithm>

namespace dorvex {

void FaultPlan::Arm(const sim::Fault& fault, unsigned callsSoFar, FaultOrigin origin) {
    m_faults.push_back({fault, callsSoFar, origin});
}

void FaultPlan::Clear(FaultOrigin origin) {
    std::erase_if(m_faults, [&](const Armed& armed) { return armed.origin == origin; });
}

std::optional<sim::Fault> FaultPlan::Take(std::string_view function, unsigned callNumber) const {
    for (const Armed& armed : m_faults) {
        if (armed.fault.function != function || callNumber <= armed.base) continue;
        const unsigned n = callNumber - armed.base;
        // Armed with base 3 and call 2, a fault fires on call number 5; with everyCall it fires on
        // 6, 7 and later too.
        if (n == armed.fault.call || (armed.fault.everyCall && n > armed.fault.call)) return armed.fault;
    }
    return std::nullopt;
}

}  // namespace dorvex
