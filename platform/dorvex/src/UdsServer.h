#pragma once
// The UDS services of a simulated ECU: session control (10), reset (11), read (22)
// and write (2E) by data identifier, security access with seed and key (27), routine
// control (31) and tester present (3E). Written data identifiers are what later reads
// return; a reset or a change of session drops the access; a wrong key is refused with 0x35.
#include <optional>
#include <string_view>

#include "EcuModel.h"

namespace dorvex {

// Nothing when the request is no service of these; *keptChanged is set when what
// the ECU keeps in its state file changed.
std::optional<ModelAnswer> AnswerUds(const UdsDescription& uds, std::string_view ecuName, EcuState& state,
                                     const Bytes& request, bool* keptChanged);

// Read and write of an identifier (a UDS data identifier, a KWP2000 local identifier):
// the answer is the echo followed by the value. A write needs the identifier to be
// writable (else 31), its session (31), its length (13) and its access level (33).
ModelAnswer ReadIdentifier(const UdsDescription& model, EcuState& state, std::uint16_t id, std::uint8_t service,
                           Bytes echo);
Answer WriteIdentifier(const UdsDescription& model, EcuState& state, std::uint16_t id, Bytes value, std::uint8_t service,
                       Bytes echo, bool* keptChanged);

// Security access with seed and key (UDS 27 and KWP2000 27 alike).
Answer SecurityAccess(const UdsDescription& model, std::string_view ecuName, EcuState& state, const Bytes& request);

}  // namespace dorvex
