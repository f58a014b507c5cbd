/*
 * Looks up diagnostic service IO objects and their parameters, builds a service's request from its
 * fixed bytes and preparations, and runs it on the channel's ECU. RunService either unlocks a
 * security level by seed and key, sends the request, or sends nothing when the run is negative or
 * there is nothing to send. Each presentation then takes its value from the collected answer
 * bytes, a preparation or its fixed value. The count and type queries go through OnIo and OnParam,
 * which find the IO with the runtime's lock held.
 */
#include "ServiceIo.h"

#include <algorithm>

#include "seedkey/SeedKey.h"

namespace dorvex {
namespace {

// An empty answer counts as refused, as does a last message of kind 'R'.
bool Refused(const Answer& messages) { return messages.empty() || messages.back().kind == 'R'; }

// The unlock that a description job runs on the ECU: the seed of the level, then its key
// by the one seed rule (nothing more when the ECU reports the level unlocked with a zero
// seed). The last answer is the job's.
Answer UnlockLevel(State& state, const Channel& channel, std::uint8_t level) {
    // The key goes to level + 1, e.g. level 1 asks the seed with 27 01 and sends the key with 27
    // 02.
    Answer seed = AskEcu(state, channel, {0x27, level});
    if (Refused(seed)) return seed;
    const Bytes& message = seed.back().data;
    // The seed is the answer after its first two bytes; an answer of two bytes or fewer gives an
    // empty seed, which the all-zero check below takes as unlocked.
    const Bytes seedBytes(message.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(message.size())),
                          message.end());
    if (std::all_of(seedBytes.begin(), seedBytes.end(), [](std::uint8_t b) { return b == 0; })) return seed;
    Bytes key{0x27, static_cast<std::uint8_t>(level + 1)};
    const Bytes computed = seedkey::KeyForSeed(seedBytes);
    key.insert(key.end(), computed.begin(), computed.end());
    return AskEcu(state, channel, key);
}

ParamValue PresentationValue(const ParamDescription& param, const DiagServiceIo& io, const Bytes& answer) {
    switch (param.source) {
    // Answer values are read from the non-refused answer bytes joined together, at the parameter's
    // offset and length.
    case ValueSource::Answer: return ValueFromAnswer(param.kind, answer, param.offset, param.length, param.hexText);
    case ValueSource::Preparation: return io.preparations.at(param.preparation);
    case ValueSource::Fixed: break;
    }
    // Fixed values, and any source the switch does not return for, give the description's value.
    return param.value;
}

}  // namespace

DiagServiceIo* RequireIo(State& state, DorvexHandle io) {
    return RequireIn(state, &Communication::serviceIos, io, "diagnostic service");
}

const ServiceDescription& ServiceOf(State& state, const DiagServiceIo& io) {
    // at() throws instead of raising an error, so this needs an IO that RequireIo has found, as
    // OnIo does.
    return state.session->ecus.at(io.ecuKey).description.diag.services.at(io.service);
}

const ParamDescription* RequireParam(State& state, const ServiceDescription& service, ParamList list, std::int32_t index,
                                     std::optional<ParamKind> kind) {
    const bool preparations = list == ParamList::Preparations;
    const std::vector<ParamDescription>& params = preparations ? service.preparations : service.presentations;
    const std::string name = std::string(preparations ? "preparation " : "presentation ") + std::to_string(index);
    // Negative indexes are tested first, so the cast cannot wrap; e.g. index 3 of a
    // three-parameter list raises "no preparation 3 (the service has 3)".
    if (index < 0 || static_cast<std::size_t>(index) >= params.size()) {
        RaiseGlobal(state, DORVEX_E_INDEX, "no " + name + " (the service has " + std::to_string(params.size()) + ")");
        return nullptr;
    }
    const ParamDescription& param = params[static_cast<std::size_t>(index)];
    // The kind is checked only when given; ParamType passes none, so it answers for parameters of
    // any kind.
    if (kind && param.kind != *kind) {
        RaiseGlobal(state, DORVEX_E_PARAM_TYPE,
                    "the " + name + " is of type " + std::to_string(param.type) + ", not " + KindName(*kind));
        return nullptr;
    }
    return &param;
}

bool RequireRun(State& state, const DiagServiceIo& io, const ServiceDescription& service) {
    if (io.ran) return true;
    RaiseGlobal(state, DORVEX_E_NOT_RUN, "the service " + service.name + " has not run");
    return false;
}

std::uint16_t ParamCount(const char* function, DorvexHandle io, ParamList list) {
    return OnIo<std::uint16_t>(function, Args()("io", io), io, [&](State&, DiagServiceIo&, const ServiceDescription& service) {
        return static_cast<std::uint16_t>(list == ParamList::Preparations ? service.preparations.size()
                                                                          : service.presentations.size());
    });
}

std::int32_t ParamType(const char* function, DorvexHandle io, std::int32_t index, ParamList list) {
    return OnParam<std::int32_t>(function, Args()("io", io)("index", index), io, list, index, std::nullopt,
                                 [](State&, DiagServiceIo&, const ServiceDescription&, const ParamDescription& param) {
                                     return param.type;
                                 });
}

std::optional<Bytes> RequireRequest(State& state, const ServiceDescription& service, const DiagServiceIo& io) {
    Bytes request = service.request;
    // Preparations are appended in list order, each with the value the IO holds at the same index,
    // so io.preparations must be as long as the service's list.
    for (std::size_t i = 0; i < service.preparations.size(); ++i) {
        AppendValue(request, service.preparations[i].kind, io.preparations[i], service.preparations[i].hexText);
    }
    // The check comes after appending, so the whole request, preparations included, counts against
    // kMaxMessageLength.
    if (request.size() <= kMaxMessageLength) return request;
    RaiseGlobal(state, DORVEX_E_ARGUMENT,
                "the request of " + service.name + " holds " + std::to_string(request.size()) +
                    " bytes, more than a message holds");
    return std::nullopt;
}

void RunService(State& state, Channel& channel, DiagServiceIo& io, const ServiceDescription& service,
                const Bytes& request, bool negative) {
    Bytes answer;
    // A negative run, from the caller or from the description, skips the ECU and leaves the answer
    // empty.
    negative = negative || service.negative;
    // A service with neither request bytes nor a security level is answered by the description
    // alone, so its answer values read from empty bytes.
    if (!negative && (!service.request.empty() || service.securityAccess != 0)) {
        // With a security level the unlock runs in place of the request, which is then not sent.
        const Answer messages = service.securityAccess != 0 ? UnlockLevel(state, channel, service.securityAccess)
                                                            : AskEcu(state, channel, request);
        negative = Refused(messages);
        // Refused messages are left out, so a refused exchange keeps only the bytes of its earlier
        // messages.
        for (const MessageDescription& message : messages) {
            if (message.kind != 'R') answer.insert(answer.end(), message.data.begin(), message.data.end());
        }
    }
    // Presentations are rebuilt on each run in description order, and ran is set even when the ECU
    // refused.
    io.presentations.clear();
    for (const ParamDescription& param : service.presentations) io.presentations.push_back(PresentationValue(param, io, answer));
    io.ran = true;
    io.negative = negative;
}

}  // namespace dorvex
