#pragma once
// Routine control of a simulated ECU's model, for UDS (31 01/02/03 with a two-byte
// identifier) and KWP2000 (31/32/33 with a local identifier) alike.
#include <cstdint>

#include "EcuModel.h"

namespace dorvex {

enum class RoutineAction { Start, Stop, Results };

struct RoutineCall {
    std::uint8_t service = 0x31;          // the request's service identifier
    Bytes echo;                           // the start of a positive answer
    RoutineAction action = RoutineAction::Start;
    std::uint16_t id = 0;
    Bytes options;                        // the request's bytes after the identifier
    std::size_t idWidth = 2;              // bytes of an identifier listed in the options
};

// *keptChanged is set when the routine changed what the ECU keeps in its state file.
ModelAnswer RunRoutine(const UdsDescription& model, EcuState& state, const RoutineCall& call, bool* keptChanged);

}  // namespace dorvex
