/*
 * Answers UDS requests for a simulated ECU from its UdsDescription and its changing EcuState.
 * AnswerUds is the entry point. It first offers the request to the HVAC model when the description
 * has one, then picks a handler by the service byte and returns nothing for a service it does not
 * handle. Every handler checks the request's length and sub-function before it changes any state,
 * and answers a failed check with a negative answer for its own service byte. ReadIdentifier,
 * WriteIdentifier and SecurityAccess also work outside this file, with the caller's service byte
 * and echo. The keptChanged flag is passed only to writes and to routine control.
 */
#include "UdsServer.h"

#include <algorithm>

#include "HvacServer.h"
#include "Routines.h"
#include "seedkey/SeedKey.h"

namespace dorvex {
namespace {

using namespace nrc;

// Big-endian identifier from bytes 1 and 2: 22 F1 90 gives 0xF190. Callers check that the request
// has at least 3 bytes.
std::uint16_t Identifier(const Bytes& request) { return static_cast<std::uint16_t>(request[1] << 8 | request[2]); }

// Seeds differ from ECU to ECU and from one request to the next, and repeat from run to run.
Bytes NextSeed(std::string_view ecuName, EcuState& state, std::size_t length) {
    // Starts from a hash of the ECU name taken byte by byte, so each ECU has its own sequence.
    std::uint32_t x = 2166136261u;
    for (char c : ecuName) x = (x ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // The counter is increased before it is used, so the first seed mixes in 1 and every later
    // request gives a different start.
    x ^= ++state.seedsHandedOut * 0x9E3779B9u;
    Bytes seed;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each seed byte is the top byte of the state after three shift-and-xor steps.
        seed.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    // An all-zero seed means "unlocked already".
    if (std::all_of(seed.begin(), seed.end(), [](std::uint8_t b) { return b == 0; })) seed.back() = 1;
    return seed;
}

Answer SessionControl(const UdsDescription& uds, EcuState& state, const Bytes& request) {
    // Exactly service and sub-function: 10 03 passes, while 10 or 10 03 00 is refused for its
    // length.
    if (request.size() != 2) return Negative(0x10, kIncorrectLength);
    // Only the low seven bits name the session, so 10 83 selects session 3. The answer is still
    // sent although the top bit is set.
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
    // Sub-functions 1 to 3 after masking are accepted, so 11 81 is type 1; 11 04 is refused.
    if (type < 1 || type > 3) return Negative(0x11, kSubFunctionNotSupported);
    state.DropSession();
    return Positive({0x51, type});
}

ModelAnswer ReadDid(const UdsDescription& uds, EcuState& state, const Bytes& request) {
    // Exactly service and a two-byte identifier; one read carries one identifier.
    if (request.size() != 3) return {Negative(0x22, kIncorrectLength)};
    return ReadIdentifier(uds, state, Identifier(request), 0x22, {0x62, request[1], request[2]});
}

ModelAnswer RoutineControl(const UdsDescription& uds, EcuState& state, const Bytes& request, bool* keptChanged) {
    // Needs the service, sub-function and two identifier bytes; any bytes after them become the
    // routine's options.
    if (request.size() < 4) return {Negative(0x31, kIncorrectLength)};
    const std::uint8_t subFunction = request[1] & 0x7F;
    if (subFunction < 1 || subFunction > 3) return {Negative(0x31, kSubFunctionNotSupported)};
    RoutineCall call;
    call.echo = {0x71, subFunction, request[2], request[3]};
    // Sub-function 1 starts, 2 stops and 3 asks for results; the check above has already excluded
    // every other value.
    call.action = subFunction == 1 ? RoutineAction::Start : subFunction == 2 ? RoutineAction::Stop : RoutineAction::Results;
    call.id = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    call.options.assign(request.begin() + 4, request.end());
    return RunRoutine(uds, state, call, keptChanged);
}

// 3E 00 answers 7E 00; with the bit that suppresses the positive answer (3E 80) the ECU stays silent.
Answer TesterPresent(const Bytes& request) {
    if (request.size() != 2) return Negative(0x3E, kIncorrectLength);
    if ((request[1] & 0x7F) != 0) return Negative(0x3E, kSubFunctionNotSupported);
    // An empty answer means the ECU sends nothing at all.
    if (request[1] & 0x80) return {};
    return Positive({0x7E, 0x00});
}

Answer WriteDid(const UdsDescription& uds, EcuState& state, const Bytes& request, bool* keptChanged) {
    // At least one value byte after the identifier; whether the length is right for the identifier
    // is checked by WriteIdentifier.
    if (request.size() < 4) return Negative(0x2E, kIncorrectLength);
    return WriteIdentifier(uds, state, Identifier(request), Bytes(request.begin() + 3, request.end()), 0x2E,
                           {0x6E, request[1], request[2]}, keptChanged);
}

}  // namespace

// Odd sub-functions request a seed and even ones send a key for the level below. 27 01 and 27 02
// both belong to level 1, and 27 04 belongs to level 3.
Answer SecurityAccess(const UdsDescription& uds, std::string_view ecuName, EcuState& state, const Bytes& request) {
    if (request.size() < 2) return Negative(0x27, kIncorrectLength);
    const std::uint8_t subFunction = request[1] & 0x7F;
    const bool seedRequest = subFunction % 2 == 1;
    const auto level = static_cast<std::uint8_t>(seedRequest ? subFunction : subFunction - 1);
    auto found = uds.security.find(level);
    if (found == uds.security.end()) return Negative(0x27, kSubFunctionNotSupported);
    const SecurityLevelDescription& description = found->second;
    // A level whose session is 0 works in any session; otherwise the ECU must be in that session.
    if (description.session != 0 && state.session != description.session) return Negative(0x27, kNotInActiveSession);

    // A four-byte seed request on a level with an access value unlocks directly by that value: 27
    // 01 12 34 compares 0x1234. Any pending seed is dropped first, whether the value matches or
    // not.
    if (seedRequest && description.accessValue && request.size() == 4) {
        state.pendingSeed.reset();
        const auto value = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        if (value != *description.accessValue) return Negative(0x27, kInvalidKey);
        state.unlockedLevel = level;
        return Positive({0x67, subFunction});
    }
    if (seedRequest) {
        if (request.size() != 2) return Negative(0x27, kIncorrectLength);
        Bytes answer{0x67, subFunction};
        // At a level that is already unlocked, the answer carries seedLength zero bytes instead of
        // a new seed.
        if (state.unlockedLevel == level) {
            answer.resize(2 + description.seedLength, 0);
            return Positive(std::move(answer));
        }
        // A new seed replaces any pending one, so only the key to the latest seed is accepted.
        PendingSeed pending{level, NextSeed(ecuName, state, description.seedLength)};
        answer.insert(answer.end(), pending.seed.begin(), pending.seed.end());
        state.pendingSeed = std::move(pending);
        return Positive(std::move(answer));
    }

    // A key needs a pending seed of the same level: 27 04 after 27 01 is refused with a sequence
    // error.
    if (!state.pendingSeed || state.pendingSeed->level != level) return Negative(0x27, kSequenceError);
    const Bytes expected = seedkey::KeyForSeed(state.pendingSeed->seed);
    // The seed is dropped before the comparison, so after a wrong key the tester must request a
    // new seed.
    state.pendingSeed.reset();
    // The four-iterator std::equal also compares lengths, so a key that is too short or too long
    // is refused.
    if (!std::equal(request.begin() + 2, request.end(), expected.begin(), expected.end())) {
        return Negative(0x27, kInvalidKey);
    }
    state.unlockedLevel = level;
    return Positive({0x67, subFunction});
}

ModelAnswer ReadIdentifier(const UdsDescription& model, EcuState& state, std::uint16_t id, std::uint8_t service,
                           Bytes echo) {
    auto did = model.dids.find(id);
    // The second member is false for an unknown identifier.
    if (did == model.dids.end()) return {Negative(service, kOutOfRange), false};
    const bool written = state.kept.dids.count(id) != 0;
    // The description's sequence of values is used only until the identifier is written; after a
    // write, CurrentValue supplies the value.
    const Bytes& value = !written && !did->second.sequence.empty()
                             ? NextOf(state, "did " + std::to_string(id), did->second.sequence)
                             : CurrentValue(did->second, id, state);
    echo.insert(echo.end(), value.begin(), value.end());
    // WithPending may put pending answers in front of the positive one, as the identifier's
    // description specifies.
    return {WithPending(Positive(std::move(echo)), service, did->second.pending)};
}

Answer WriteIdentifier(const UdsDescription& model, EcuState& state, std::uint16_t id, Bytes value, std::uint8_t service,
                       Bytes echo, bool* keptChanged) {
    auto found = model.dids.find(id);
    // An unknown identifier and a read-only one are refused with the same out-of-range code.
    if (found == model.dids.end() || !found->second.writable) return Negative(service, kOutOfRange);
    const DidDescription& did = found->second;
    if (did.session != 0 && state.session != did.session) return Negative(service, kOutOfRange);
    if (did.length && value.size() != *did.length) return Negative(service, kIncorrectLength);
    if (did.securityLevel != 0 && state.unlockedLevel != did.securityLevel) return Negative(service, kAccessDenied);
    // With keepsWrong the first byte is stored inverted: a written 0x12 is kept as 0xED, and later
    // reads return it that way.
    if (did.keepsWrong && !value.empty()) value.front() = static_cast<std::uint8_t>(~value.front());
    // The value is stored only after every check has passed, and keptChanged must not be null.
    state.kept.dids[id] = std::move(value);
    *keptChanged = true;
    return Positive(std::move(echo));
}

MessageDescription NegativeAnswer(std::uint8_t service, std::uint8_t code) { return {'R', {0x7F, service, code}, 0}; }

std::optional<ModelAnswer> AnswerUds(const UdsDescription& uds, std::string_view ecuName, EcuState& state,
                                     const Bytes& request, bool* keptChanged) {
    // The HVAC model answers first and can take over any service byte; only when it returns
    // nothing do the standard services below run.
    if (uds.hvac) {
        if (std::optional<ModelAnswer> answer = AnswerHvac(*uds.hvac, state, request)) return answer;
    }
    // front() requires a non-empty request; the caller must not pass an empty one.
    switch (request.front()) {
    case 0x10: return ModelAnswer{SessionControl(uds, state, request)};
    case 0x11: return ModelAnswer{Reset(state, request)};
    case 0x22: return ReadDid(uds, state, request);
    case 0x2E: return ModelAnswer{WriteDid(uds, state, request, keptChanged)};
    case 0x27: return ModelAnswer{SecurityAccess(uds, ecuName, state, request)};
    case 0x31: return RoutineControl(uds, state, request, keptChanged);
    case 0x3E: return ModelAnswer{TesterPresent(request)};
    // Nothing tells the caller that this model does not handle the service.
    default: return std::nullopt;
    }
}

}  // namespace dorvex
