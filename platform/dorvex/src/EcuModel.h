#pragma once
// What the services of a simulated ECU's model (UDS and KWP2000) share: positive and
// negative answers, answer sequences, response-pending messages and the session and
// access that a request needs.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DiagDescriptions.h"
#include "EcuState.h"

namespace dorvex {

// Negative response codes.
namespace nrc {
constexpr std::uint8_t kServiceNotSupported = 0x11;
constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
constexpr std::uint8_t kIncorrectLength = 0x13;
constexpr std::uint8_t kSequenceError = 0x24;
constexpr std::uint8_t kOutOfRange = 0x31;
constexpr std::uint8_t kAccessDenied = 0x33;
constexpr std::uint8_t kInvalidKey = 0x35;
constexpr std::uint8_t kTransferSuspended = 0x71;
constexpr std::uint8_t kChecksumError = 0x77;   // block transfer data checksum error
constexpr std::uint8_t kResponsePending = 0x78;
constexpr std::uint8_t kNotInActiveSession = 0x7F;
}  // namespace nrc

// The model's answer to a request of one of its services. Not served: the request names
// an identifier, routine or option that the model does not know; a raw rule may answer
// it, else the model's refusal stands.
struct ModelAnswer {
    Answer answer;
    bool served = true;
};

// A negative answer: 7F, the service identifier and the response code.
MessageDescription NegativeAnswer(std::uint8_t service, std::uint8_t code);

inline Answer Positive(Bytes data) { return {MessageDescription{'C', std::move(data), 0}}; }
inline Answer Negative(std::uint8_t service, std::uint8_t code) { return {NegativeAnswer(service, code)}; }

// The answer sent after n response-pending messages 7F <service> 78.
inline Answer WithPending(Answer answer, std::uint8_t service, unsigned pending) {
    Answer messages(pending, NegativeAnswer(service, nrc::kResponsePending));
    messages.insert(messages.end(), answer.begin(), answer.end());
    return messages;
}

// The next of successive answers (the last repeats), counted per key in the ECU's state.
template <class T>
const T& NextOf(EcuState& state, const std::string& key, const std::vector<T>& sequence) {
    unsigned& given = state.answered[key];
    const T& next = sequence[std::min<std::size_t>(given, sequence.size() - 1)];
    ++given;
    return next;
}

// The refusal of a request whose session or access level the ECU is not in; nothing when it may run.
inline std::optional<Answer> RefusalOf(const Requirement& needs, const EcuState& state, std::uint8_t service) {
    if (needs.session != 0 && state.session != needs.session) return Negative(service, nrc::kNotInActiveSession);
    if (needs.securityLevel != 0 && state.unlockedLevel != needs.securityLevel) return Negative(service, nrc::kAccessDenied);
    return std::nullopt;
}

// The value of an identifier: what was written, else its description's value.
inline const Bytes& CurrentValue(const DidDescription& did, std::uint16_t id, const EcuState& state) {
    auto written = state.kept.dids.find(id);
    return written == state.kept.dids.end() ? did.value : written->second;
}

}  // namespace dorvex
