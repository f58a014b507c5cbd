#include "UdsServer.h"

#include <algorithm>

#include "seedkey/SeedKey.h"

namespace dorvex {
namespace {

// Negative response codes.
constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
constexpr std::uint8_t kIncorrectLength = 0x13;
constexpr std::uint8_t kSequenceError = 0x24;
constexpr std::uint8_t kOutOfRange = 0x31;
constexpr std::uint8_t kAccessDenied = 0x33;
constexpr std::uint8_t kInvalidKey = 0x35;
constexpr std::uint8_t kNotInActiveSession = 0x7F;

Answer Positive(Bytes data) { return {MessageDescription{'C', std::move(data), 0}}; }
Answer Negative(std::uint8_t service, std::uint8_t code) { return {NegativeAnswer(service, code)}; }

std::uint16_t Identifier(const Bytes& request) { return static_cast<std::uint16_t>(request[1] << 8 | request[2]); }

// Seeds differ from ECU to ECU and from one request to the next, and repeat from run to run.
Bytes NextSeed(std::string_view ecuName, EcuState& state, std::size_t length) {
    std::uint32_t x = 2166136261u;
    for (char c : ecuName) x = (x ^ static_cast<std::uint8_t>(c)) * 16777619u;
    x ^= ++state.seedsHandedOut * 0x9E3779B9u;
    Bytes seed;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        seed.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    // An all-zero seed means "unlocked already".
    if (std::all_of(seed.begin(), seed.end(), [](std::uint8_t b) { return b == 0; })) seed.back() = 1;
    return seed;
}

Answer SessionControl(const UdsDescription& uds, EcuState& state, const Bytes& request) {
    if (request.size() != 2) return Negative(0x10, kIncorrectLength);
    const std::uint8_t session = request[1] & 0x7F;
    if (std::find(uds.sessions.begin(), uds.sessions.end(), session) == uds.sessions.end()) {
        return Negative(0x10, kSubFunctionNotSupported);
    }
    state.DropSession();
    state.session = session;
    return Positive({0x50, session});
}

Answer Reset(EcuState& state, const Bytes& request) {
    if (request.size() != 2) return Negative(0x11, kIncorrectLength);
    const std::uint8_t type = request[1] & 0x7F;
    if (type < 1 || type > 3) return Negative(0x11, kSubFunctionNotSupported);
    state.DropSession();
    return Positive({0x51, type});
}

const Bytes& CurrentValue(const DidDescription& did, std::uint16_t id, const EcuState& state) {
    auto written = state.kept.dids.find(id);
    return written == state.kept.dids.end() ? did.value : written->second;
}

Answer ReadDid(const UdsDescription& uds, const EcuState& state, const Bytes& request) {
    if (request.size() != 3) return Negative(0x22, kIncorrectLength);
    const std::uint16_t id = Identifier(request);
    auto did = uds.dids.find(id);
    if (did == uds.dids.end()) return Negative(0x22, kOutOfRange);
    Bytes answer{0x62, request[1], request[2]};
    const Bytes& value = CurrentValue(did->second, id, state);
    answer.insert(answer.end(), value.begin(), value.end());
    return Positive(std::move(answer));
}

Answer WriteDid(const UdsDescription& uds, EcuState& state, const Bytes& request, bool* keptChanged) {
    if (request.size() < 4) return Negative(0x2E, kIncorrectLength);
    const std::uint16_t id = Identifier(request);
    auto found = uds.dids.find(id);
    if (found == uds.dids.end() || !found->second.writable) return Negative(0x2E, kOutOfRange);
    const DidDescription& did = found->second;
    if (did.session != 0 && state.session != did.session) return Negative(0x2E, kOutOfRange);
    if (did.length && request.size() - 3 != *did.length) return Negative(0x2E, kIncorrectLength);
    if (did.securityLevel != 0 && state.unlockedLevel != did.securityLevel) return Negative(0x2E, kAccessDenied);
    state.kept.dids[id] = Bytes(request.begin() + 3, request.end());
    *keptChanged = true;
    return Positive({0x6E, request[1], request[2]});
}

Answer SecurityAccess(const UdsDescription& uds, std::string_view ecuName, EcuState& state, const Bytes& request) {
    if (request.size() < 2) return Negative(0x27, kIncorrectLength);
    const std::uint8_t subFunction = request[1] & 0x7F;
    const bool seedRequest = subFunction % 2 == 1;
    const auto level = static_cast<std::uint8_t>(seedRequest ? subFunction : subFunction - 1);
    auto found = uds.security.find(level);
    if (found == uds.security.end()) return Negative(0x27, kSubFunctionNotSupported);
    const SecurityLevelDescription& description = found->second;
    if (description.session != 0 && state.session != description.session) return Negative(0x27, kNotInActiveSession);

    if (seedRequest) {
        if (request.size() != 2) return Negative(0x27, kIncorrectLength);
        Bytes answer{0x67, subFunction};
        if (state.unlockedLevel == level) {
            answer.resize(2 + description.seedLength, 0);
            return Positive(std::move(answer));
        }
        PendingSeed pending{level, NextSeed(ecuName, state, description.seedLength)};
        answer.insert(answer.end(), pending.seed.begin(), pending.seed.end());
        state.pendingSeed = std::move(pending);
        return Positive(std::move(answer));
    }

    if (!state.pendingSeed || state.pendingSeed->level != level) return Negative(0x27, kSequenceError);
    const Bytes expected = seedkey::KeyForSeed(state.pendingSeed->seed);
    state.pendingSeed.reset();
    if (!std::equal(request.begin() + 2, request.end(), expected.begin(), expected.end())) {
        return Negative(0x27, kInvalidKey);
    }
    state.unlockedLevel = level;
    return Positive({0x67, subFunction});
}

}  // namespace

MessageDescription NegativeAnswer(std::uint8_t service, std::uint8_t code) { return {'R', {0x7F, service, code}, 0}; }

std::optional<Answer> AnswerUds(const UdsDescription& uds, std::string_view ecuName, EcuState& state,
                                const Bytes& request, bool* keptChanged) {
    switch (request.front()) {
    case 0x10: return SessionControl(uds, state, request);
    case 0x11: return Reset(state, request);
    case 0x22: return ReadDid(uds, state, request);
    case 0x2E: return WriteDid(uds, state, request, keptChanged);
    case 0x27: return SecurityAccess(uds, ecuName, state, request);
    default: return std::nullopt;
    }
}

}  // namespace dorvex
