#pragma once
// The KWP2000 services of a simulated ECU: diagnostic mode (10), reset (11),
// identification by option (1A), read and write by local identifier (21, 3B), security
// access (27), routines by local identifier (31 start, 32 stop, 33 results), download
// (34 request, 36 transfer, 37 exit) and tester present (3E). Local identifiers are kept
// like UDS data identifiers, state file included; a download keeps the bytes it received.
#include <optional>
#include <string_view>

#include "EcuModel.h"

namespace dorvex {

// Nothing when the request is no service of these; *keptChanged is set when what the ECU
// keeps in its state file changed.
std::optional<ModelAnswer> AnswerKwp(const UdsDescription& kwp, std::string_view ecuName, EcuState& state,
                                     const Bytes& request, bool* keptChanged);

}  // namespace dorvex
