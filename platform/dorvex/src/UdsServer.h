#pragma once
// The UDS services of a simulated ECU: session control (10), reset (11), read (22)
// and write (2E) by data identifier, and security access with seed and key (27).
// Written data identifiers are what later reads return; a reset or a change of
// session drops the access; a wrong key is refused with 0x35.
#include <optional>
#include <string_view>

#include "DiagDescriptions.h"
#include "EcuState.h"

namespace dorvex {

// Nothing when the request is no service of these; *keptChanged is set when what
// the ECU keeps in its state file changed.
std::optional<Answer> AnswerUds(const UdsDescription& uds, std::string_view ecuName, EcuState& state,
                                const Bytes& request, bool* keptChanged);

// A negative answer: 7F, the service identifier and the response code.
MessageDescription NegativeAnswer(std::uint8_t service, std::uint8_t code);

}  // namespace dorvex
