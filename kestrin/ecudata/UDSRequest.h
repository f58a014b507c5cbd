#pragma once
// The one way the engine sends a raw diagnostic request: a request record of the ECU
// communication library, three zero-filled answer blocks, one call, a length check, the
// log lines and the release of all of it on every path, an exception's included. A service
// names only what differs:
//
//   UDSRequest(method, session, channel, {{0x22, 0xF1, 0x50}, 6}, [&](std::span<const BYTE> answer, int) {
//       block->m_HWVersion = {answer[4], answer[3], answer[5]};
//   });
//
// A refused or missing answer logs the answer (kind and bytes) and gives 0; an answer of the
// wrong length logs the answer and the length row and gives 0; an accepted answer is not
// logged. Neither the answer's service identifier nor its repeated identifier is compared.
#include <functional>
#include <span>
#include <vector>

#include "afx/Types.h"

enum class LengthRule {
    Exact,     // a fixed-length answer
    AtLeast,   // an answer that carries a list: at least the length
};

struct UDSService {
    std::vector<BYTE> request;   // service identifier first, then identifier and data bytes
    int length = 0;              // answer length, response service identifier included
    LengthRule rule = LengthRule::Exact;
    int lengthRow = 1301;        // "Länge der Antwort enthält %1% Byte, muß aber %2% Byte haben."
};

// Takes what the service needs of an accepted answer. answer: the whole answer block
// (RESPONSE_PAYLOAD_BYTES), response service identifier first, zero beyond the answer, so
// that the last block of a list may reach past the answer's length; length: the answer's
// length as the library reported it.
using AnswerTaker = std::function<void(std::span<const BYTE> answer, int length)>;
