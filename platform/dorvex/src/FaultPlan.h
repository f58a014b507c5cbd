#pragma once
// The armed faults. A fault counts the calls of its function from when it was armed.
// Faults from description files live as long as what loaded them: the runtime
// (ECU and gateway files) or its communication (the driver file).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dorvex/Simulation.h"

namespace dorvex {

enum class FaultOrigin { Test, Runtime, Communication };

class FaultPlan {
public:
    // callsSoFar: how often the function has been called before the fault is armed.
    void Arm(const sim::Fault& fault, unsigned callsSoFar, FaultOrigin origin);
    void Clear(FaultOrigin origin);
    // The fault that takes call number callNumber (counted over the whole run) of function.
    std::optional<sim::Fault> Take(std::string_view function, unsigned callNumber) const;

private:
    struct Armed {
        sim::Fault fault;
        unsigned base = 0;
        FaultOrigin origin = FaultOrigin::Test;
    };
    std::vector<Armed> m_faults;
};

}  // namespace dorvex
