#include "EcuResponder.h"

#include <algorithm>

#include "UdsServer.h"

namespace dorvex {
namespace {

constexpr std::uint8_t kServiceNotSupported = 0x11;
constexpr std::uint8_t kIncorrectLength = 0x13;

}  // namespace

Answer Respond(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool* keptChanged) {
    if (request.empty()) return {NegativeAnswer(0x00, kIncorrectLength)};
    for (const RawRule& rule : ecu.diag.rawRules) {
        if (request.size() >= rule.request.size() && std::equal(rule.request.begin(), rule.request.end(), request.begin())) {
            return rule.answer;
        }
    }
    if (ecu.diag.uds) {
        if (std::optional<Answer> answer = AnswerUds(*ecu.diag.uds, ecu.name, state, request, keptChanged)) return *answer;
    }
    if (ecu.diag.defaultAnswer) return *ecu.diag.defaultAnswer;
    return {NegativeAnswer(request.front(), kServiceNotSupported)};
}

}  // namespace dorvex
