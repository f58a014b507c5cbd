#pragma once
// The answer of a simulated ECU to the bytes of a request, for raw requests and for
// named services that send a request alike:
//   1. a raw rule that overrides the model and matches the request,
//   2. the ECU's model (UDS or KWP2000, by its protocol), where it serves the request,
//   3. another raw rule that matches it,
//   4. the model's refusal of an identifier, routine or option it does not know,
//   5. the ECU's default answer,
//   6. the refusal 7F <service> 11 (service not supported).
// A rule matches the whole request, or with "prefix" its beginning; a rule that needs a
// session or an access level the ECU is not in is refused with 7F <service> 7F or 33.
#include "Descriptions.h"
#include "EcuState.h"

namespace dorvex {

// *keptChanged is set when what the ECU keeps in its state file changed.
Answer Respond(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool* keptChanged);

}  // namespace dorvex
