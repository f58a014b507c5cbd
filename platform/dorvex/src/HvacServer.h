#pragma once
// The sub-station services of a simulated air-conditioning ECU, served before the rest of
// its UDS model: the sub-station mask, the checksum routine (0300) and, for the older
// generation, the parameter download routine (0301); the newer generation's routines stay
// locked (7F 31 33) until its unlock request, and a reset or a change of session locks them
// again. A request for an absent sub-station is refused with 7F 31 31.
#include <optional>

#include "EcuModel.h"

namespace dorvex {

// Nothing when the request is none of these services.
std::optional<ModelAnswer> AnswerHvac(const HvacDescription& hvac, EcuState& state, const Bytes& request);

// Checksum n (1 or 2) of a sub-station: the parameters taken as 16-bit words, high byte
// first (an odd last byte padded with 0), combined by XOR, plus n - 1, modulo 0x10000.
std::uint16_t SubStationChecksum(const Bytes& parameters, std::uint8_t number);

}  // namespace dorvex
