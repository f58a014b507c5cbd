#pragma once
// The answer of a simulated ECU to the bytes of a request, for raw requests and for
// named services that send a request alike: the first raw rule whose request begins
// the bytes, else the ECU's UDS services, else its default answer, else the refusal
// 7F <service> 11 (service not supported).
#include "Descriptions.h"
#include "EcuState.h"

namespace dorvex {

// *keptChanged is set when what the ECU keeps in its state file changed.
Answer Respond(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool* keptChanged);

}  // namespace dorvex
