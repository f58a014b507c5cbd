/*
 * Simulates a UDS routine-control service on a modelled ECU. RunRoutine looks the routine up by
 * id, checks its needs with RefusalOf, and then dispatches Start, Stop or Results. Start applies
 * the routine's effect to the shared EcuState: it either stores kept DID values or answers a CRC-8
 * over the DIDs listed in the options. It then marks the routine as started and records its
 * options. Stop and Results work only on a started routine. Every answer that reaches the end
 * passes through WithPending.
 */
#include "Routines.h"

#include "sumtor/Sumtor.h"

namespace dorvex {
namespace {

// The echo goes first, then rest.
Bytes Joined(const Bytes& echo, const Bytes& rest) {
    Bytes answer = echo;
    answer.insert(answer.end(), rest.begin(), rest.end());
    return answer;
}

// The CRC-8 over the current values of the identifiers that the options list, in their
// order; nothing when the options list no whole identifiers or one the ECU does not know.
std::optional<std::uint8_t> CrcOfListed(const UdsDescription& model, const EcuState& state, const RoutineCall& call) {
    // The option bytes must split into whole identifiers. With idWidth 2, five bytes give nothing,
    // and Start then answers out of range.
    if (call.options.size() % call.idWidth != 0) return std::nullopt;
    Bytes values;
    for (std::size_t i = 0; i < call.options.size(); i += call.idWidth) {
        // Two-byte identifiers are read high byte first: options {0xF1, 0x90} give 0xF190.
        const auto id = static_cast<std::uint16_t>(call.idWidth == 2 ? call.options[i] << 8 | call.options[i + 1]
                                                                     : call.options[i]);
        auto did = model.dids.find(id);
        if (did == model.dids.end()) return std::nullopt;
        const Bytes& value = CurrentValue(did->second, id, state);
        values.insert(values.end(), value.begin(), value.end());
    }
    // The CRC is computed by the sumtor library's CRC8GetCRCByte over the concatenated values, in
    // the order they were listed.
    return static_cast<std::uint8_t>(CRC8GetCRCByte(values.data(), static_cast<int>(values.size())));
}

Answer Start(const UdsDescription& model, const RoutineDescription& routine, EcuState& state, const RoutineCall& call,
             bool* keptChanged) {
    Bytes answer = Joined(call.echo, routine.answer);
    switch (routine.effect) {
    case RoutineEffect::Fixed: break;
    case RoutineEffect::Set:
    case RoutineEffect::Supplier:
        for (const auto& [id, value] : routine.values) state.kept.dids[id] = value;
        *keptChanged = *keptChanged || !routine.values.empty();
        break;
    case RoutineEffect::Crc: {
        const std::optional<std::uint8_t> crc = CrcOfListed(model, state, call);
        if (!crc) return Negative(call.service, nrc::kOutOfRange);
        // The CRC answer replaces routine.answer. wrongCrc sends the bitwise complement instead,
        // so 0x5A becomes 0xA5.
        answer = Joined(call.echo, {static_cast<std::uint8_t>(routine.wrongCrc ? ~*crc : *crc)});
        break;
    }
    }
    // Pads with zeros or truncates, including the CRC answer. A 3-byte answer with answerLength 5
    // gains two zero bytes.
    if (routine.answerLength) answer.resize(*routine.answerLength, 0);
    // A restart sets resultRequests back to 0, even when the routine was already running.
    state.routines[call.id] = RoutineState{true, 0};
    state.routineStarts[call.id] = call.options;
    return Positive(std::move(answer));
}

Answer Results(const RoutineDescription& routine, EcuState& state, const RoutineCall& call) {
    RoutineState& running = state.routines[call.id];
    // The counter is post-incremented: with inProgress 2, the first two requests get the progress
    // bytes and the third gets the final result.
    if (running.resultRequests++ < routine.inProgress) return Positive(Joined(call.echo, routine.progress));
    if (routine.results.empty()) return Positive(Joined(call.echo, routine.answer));
    // NextOf picks the result under the key "routine <id>" in state.
    return Positive(Joined(call.echo, NextOf(state, "routine " + std::to_string(call.id), routine.results)));
}

}  // namespace

ModelAnswer RunRoutine(const UdsDescription& model, EcuState& state, const RoutineCall& call, bool* keptChanged) {
    auto found = model.routines.find(call.id);
    // An unknown id is refused before any needs are checked.
    if (found == model.routines.end()) return {Negative(call.service, nrc::kOutOfRange), false};
    const RoutineDescription& routine = found->second;
    if (std::optional<Answer> refusal = RefusalOf(routine.needs, state, call.service)) return {*refusal};
    auto running = state.routines.find(call.id);
    // A routine counts as started only when its entry exists and its flag is set, so running is
    // valid in both branches below.
    const bool started = running != state.routines.end() && running->second.started;
    Answer answer;
    switch (call.action) {
    case RoutineAction::Start: answer = Start(model, routine, state, call, keptChanged); break;
    case RoutineAction::Stop:
        if (!started) return {Negative(call.service, nrc::kSequenceError)};
        // Stop keeps resultRequests, and Results is refused with a sequence error until the
        // routine is started again.
        running->second.started = false;
        answer = Positive(call.echo);
        break;
    case RoutineAction::Results:
        if (!started) return {Negative(call.service, nrc::kSequenceError)};
        answer = Results(routine, state, call);
        break;
    }
    // Early refusals return above and skip routine.pending.
    return {WithPending(std::move(answer), call.service, routine.pending)};
}

}  // namespace dorvex
