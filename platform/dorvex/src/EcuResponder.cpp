/*
 * Turns one request into the answer of a simulated ECU. It tries the raw rules marked override,
 * then the protocol's model, then the other raw rules, then two fallbacks. Rules are scanned in
 * description order, and the first match decides, refusing the request when its needs are unmet.
 * Each rule steps its own answer sequence in state.answered under the key "rule <index>".
 */
#include "EcuResponder.h"

#include <algorithm>

#include "EcuModel.h"
#include "KwpServer.h"
#include "UdsServer.h"

namespace dorvex {
namespace {

// With prefix, a shorter request never matches: the rule 22 F1 matches 22 F1 90 but not 22.
bool Matches(const RawRule& rule, const Bytes& request) {
    if (rule.prefix) {
        return request.size() >= rule.request.size() && std::equal(rule.request.begin(), rule.request.end(), request.begin());
    }
    return request == rule.request;
}

// The answer of the first matching rule of the kind (overriding or not).
std::optional<Answer> RuleAnswer(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool overriding) {
    const std::vector<RawRule>& rules = ecu.diag.rawRules;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RawRule& rule = rules[i];
        if (rule.override != overriding || !Matches(rule, request)) continue;
        // An unmet need refuses the request at once, so later matching rules are not tried.
        if (std::optional<Answer> refusal = RefusalOf(rule.needs, state, request.front())) return refusal;
        const Answer& answer = NextOf(state, "rule " + std::to_string(i), rule.answer.answers);
        return WithPending(answer, request.front(), rule.answer.pending);
    }
    return std::nullopt;
}

std::optional<ModelAnswer> ModelOf(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool* keptChanged) {
    // A KWP2000 ECU without a kwp2000 model falls back to its uds model.
    if (ecu.protocol == "KWP2000" && ecu.diag.kwp2000) return AnswerKwp(*ecu.diag.kwp2000, ecu.name, state, request, keptChanged);
    if (ecu.diag.uds) return AnswerUds(*ecu.diag.uds, ecu.name, state, request, keptChanged);
    return std::nullopt;
}

}  // namespace

Answer Respond(const EcuDescription& ecu, EcuState& state, const Bytes& request, bool* keptChanged) {
    if (request.empty()) return {NegativeAnswer(0x00, nrc::kIncorrectLength)};
    if (std::optional<Answer> answer = RuleAnswer(ecu, state, request, true)) return *answer;
    // The model runs before the ordinary rules, so its state changes stand even when a rule
    // answers.
    const std::optional<ModelAnswer> model = ModelOf(ecu, state, request, keptChanged);
    if (model && model->served) return model->answer;
    if (std::optional<Answer> answer = RuleAnswer(ecu, state, request, false)) return *answer;
    if (model) return model->answer;
    if (ecu.diag.defaultAnswer) return *ecu.diag.defaultAnswer;
    return {NegativeAnswer(request.front(), nrc::kServiceNotSupported)};
}

}  // namespace dorvex
