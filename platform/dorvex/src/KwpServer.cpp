#include "KwpServer.h"

#include "Routines.h"
#include "UdsServer.h"

namespace dorvex {
namespace {

using namespace nrc;

std::uint8_t DefaultMode(const UdsDescription& kwp) { return kwp.sessions.empty() ? 0x81 : kwp.sessions.front(); }

Answer DiagnosticMode(const UdsDescription& kwp, EcuState& state, const Bytes& request) {
    if (request.size() != 2) return Negative(0x10, kIncorrectLength);
    const std::uint8_t mode = request[1];
    if (std::find(kwp.sessions.begin(), kwp.sessions.end(), mode) == kwp.sessions.end()) {
        return Negative(0x10, kSubFunctionNotSupported);
    }
    state.DropSession(mode);
    return Positive({0x50, mode});
}

Answer Reset(const UdsDescription& kwp, EcuState& state, const Bytes& request) {
    if (request.size() != 2) return Negative(0x11, kIncorrectLength);
    if ((request[1] < 1 || request[1] > 3) && request[1] != 0x81) return Negative(0x11, kSubFunctionNotSupported);
    state.DropSession(DefaultMode(kwp));
    return Positive({0x51, request[1]});
}

ModelAnswer Identification(const UdsDescription& kwp, const Bytes& request) {
    if (request.size() != 2) return {Negative(0x1A, kIncorrectLength)};
    auto found = kwp.identification.find(request[1]);
    if (found == kwp.identification.end()) return {Negative(0x1A, kOutOfRange), false};
    Bytes answer{0x5A, request[1]};
    answer.insert(answer.end(), found->second.begin(), found->second.end());
    return {Positive(std::move(answer))};
}

ModelAnswer Routine(const UdsDescription& kwp, EcuState& state, const Bytes& request, bool* keptChanged) {
    if (request.size() < 2) return {Negative(request[0], kIncorrectLength)};
    RoutineCall call;
    call.service = request[0];
    call.echo = {static_cast<std::uint8_t>(request[0] + 0x40), request[1]};
    call.action = request[0] == 0x31 ? RoutineAction::Start : request[0] == 0x32 ? RoutineAction::Stop : RoutineAction::Results;
    call.id = request[1];
    call.options.assign(request.begin() + 2, request.end());
    call.idWidth = 1;
    return RunRoutine(kwp, state, call, keptChanged);
}

// 34 opens a download, each 36 adds its bytes, 37 ends it; 36 and 37 without an open download are refused.
Answer Download(EcuState& state, const Bytes& request) {
    const std::uint8_t service = request[0];
    if (service == 0x34) {
        if (request.size() < 2) return Negative(service, kIncorrectLength);
        state.downloads.push_back(DownloadRecord{request, {}, false});
        state.downloading = true;
        return Positive({0x74});
    }
    if (!state.downloading) return Negative(service, kSequenceError);
    if (service == 0x36) {
        state.downloads.back().data.insert(state.downloads.back().data.end(), request.begin() + 1, request.end());
        return Positive({0x76});
    }
    state.downloads.back().complete = true;
    state.downloading = false;
    return Positive({0x77});
}

// The parameter-byte download of an older ECU, taken only in the mode its unlock service set:
// a 34 header opens a group (PID, count, checksum), its data messages (34 again, or 36 transfer
// data) bring six bytes each, the 37 end checks count and checksum and keeps the group's bytes
// by PID; 2E, 3B and 29 messages keep their bytes by identifier. Nothing without a group before
// its end; no transfer data without a group.
std::optional<Answer> ParameterDownload(const UdsDescription& kwp, EcuState& state, const Bytes& request,
                                        bool* keptChanged) {
    const std::uint8_t service = request.front();
    // 29 is the identifier write of a few variants (its identifier with bit 7 set).
    if (service != 0x34 && service != 0x36 && service != 0x37 && service != 0x2E && service != 0x3B &&
        service != 0x29) {
        return std::nullopt;
    }
    if (state.session != kwp.parameterDownloadMode) return Negative(service, kAccessDenied);
    constexpr std::size_t kMessageLength = 7;
    std::optional<ParameterGroup>& group = state.parameterGroup;
    const auto keep = [&](std::uint8_t id, Bytes bytes) {
        state.kept.parameters[id] = std::move(bytes);
        if (keptChanged) *keptChanged = true;
    };
    if (service == 0x34 && !group) {
        if (request.size() != kMessageLength) return Negative(service, kIncorrectLength);
        group = ParameterGroup{request[1], request[2], static_cast<std::uint16_t>(request[5] | request[6] << 8), {}};
        return Positive({0x74});
    }
    if (service == 0x36 && !group) return Negative(service, kSequenceError);
    if (service == 0x34 || service == 0x36) {
        // A data message: the data bytes after the mode byte, as far as the group reaches; the
        // places behind its last byte are padding, whatever they hold, and are not kept. A data
        // message once the group has all its bytes is refused: nothing of it is kept.
        const std::size_t room = group->count - group->data.size();
        const auto data = request.begin() + 1;
        const std::size_t taken = std::min(room, request.size() - 1);
        if (room == 0) return Negative(service, kSequenceError);
        group->data.insert(group->data.end(), data, data + static_cast<std::ptrdiff_t>(taken));
        return Positive({static_cast<std::uint8_t>(service + 0x40)});
    }
    if (service == 0x37) {
        if (!group) return Negative(service, kSequenceError);
        ParameterGroup ended = std::move(*group);
        group.reset();
        if (ended.data.size() != ended.count) return Negative(service, kTransferSuspended);
        std::uint16_t sum = 1;
        for (std::uint8_t byte : ended.data) sum = static_cast<std::uint16_t>(sum + byte);
        if (sum != ended.checksum) return Negative(service, kChecksumError);
        keep(ended.pid, std::move(ended.data));
        return Positive({0x77});
    }
    if (group) return Negative(service, kSequenceError);
    if (request.size() < 2) return Negative(service, kIncorrectLength);
    keep(request[1], Bytes(request.begin() + 2, request.end()));
    return Positive({static_cast<std::uint8_t>(service + 0x40), request[1]});
}

// The FIN service: 22 03 06..0A reads a part of the FIN, 22 03 01..05 one of the FIN WORM
// (four characters, the fifth part one, from offset 4 of an 8-byte answer), 2E 03 06..0A
// writes a FIN part, 31 FA FF reads the counter and 31 FA n sets it (counter at offset 3).
std::optional<Answer> FinService(const UdsDescription& kwp, EcuState& state, const Bytes& request) {
    constexpr std::size_t kAnswerLength = 8;
    const std::uint8_t service = request.front();
    const bool finPart = request.size() >= 3 && request[1] == 0x03 &&
                         ((service == 0x22 && request[2] >= 0x01 && request[2] <= 0x0A) ||
                          (service == 0x2E && request[2] >= 0x06 && request[2] <= 0x0A));
    const bool counter = service == 0x31 && request.size() >= 2 && request[1] == 0xFA;
    if (!finPart && !counter) return std::nullopt;
    if (!state.fin) state.fin = EcuState::FinState{kwp.fin->fin, kwp.fin->finWorm, kwp.fin->counter};
    EcuState::FinState& fin = *state.fin;
    Bytes answer{static_cast<std::uint8_t>(service + 0x40), request[1], request.size() >= 3 ? request[2] : std::uint8_t{0}};
    answer.resize(kAnswerLength, 0);
    if (counter) {
        if (request.size() != 3) return Negative(service, kIncorrectLength);
        if (request[2] != 0xFF) fin.counter = request[2];
        answer[3] = fin.counter;
        return Positive(std::move(answer));
    }
    const std::uint8_t id = request[2];
    const bool worm = id <= 0x05;
    const std::size_t part = worm ? id - 0x01u : id - 0x06u;
    const std::size_t offset = part * 4;
    const std::size_t count = part == 4 ? 1 : 4;
    std::string& text = worm ? fin.finWorm : fin.fin;
    if (service == 0x22) {
        if (request.size() != 3) return Negative(service, kIncorrectLength);
        for (std::size_t i = 0; i < count; ++i) answer[4 + i] = static_cast<std::uint8_t>(text[offset + i]);
        return Positive(std::move(answer));
    }
    if (request.size() != 3 + count) return Negative(service, kIncorrectLength);
    for (std::size_t i = 0; i < count; ++i) text[offset + i] = static_cast<char>(request[3 + i]);
    return Positive(std::move(answer));
}

}  // namespace

std::optional<ModelAnswer> AnswerKwp(const UdsDescription& kwp, std::string_view ecuName, EcuState& state,
                                     const Bytes& request, bool* keptChanged) {
    // The ECU starts in its default mode (the first of its modes).
    if (std::find(kwp.sessions.begin(), kwp.sessions.end(), state.session) == kwp.sessions.end()) {
        state.session = DefaultMode(kwp);
    }
    if (kwp.parameterDownloadMode != 0) {
        if (std::optional<Answer> answer = ParameterDownload(kwp, state, request, keptChanged)) {
            return ModelAnswer{std::move(*answer)};
        }
    }
    if (kwp.fin) {
        if (std::optional<Answer> answer = FinService(kwp, state, request)) return ModelAnswer{std::move(*answer)};
    }
    switch (request.front()) {
    case 0x10: return ModelAnswer{DiagnosticMode(kwp, state, request)};
    case 0x11: return ModelAnswer{Reset(kwp, state, request)};
    case 0x1A: return Identification(kwp, request);
    case 0x21:
        if (request.size() != 2) return ModelAnswer{Negative(0x21, kIncorrectLength)};
        return ReadIdentifier(kwp, state, request[1], 0x21, {0x61, request[1]});
    case 0x3B:
        if (request.size() < 3) return ModelAnswer{Negative(0x3B, kIncorrectLength)};
        return ModelAnswer{WriteIdentifier(kwp, state, request[1], Bytes(request.begin() + 2, request.end()), 0x3B,
                                           {0x7B, request[1]}, keptChanged)};
    case 0x27: return ModelAnswer{SecurityAccess(kwp, ecuName, state, request)};
    case 0x31:
    case 0x32:
    case 0x33: return Routine(kwp, state, request, keptChanged);
    case 0x34:
    case 0x36:
    case 0x37: return ModelAnswer{Download(state, request)};
    case 0x3E: return ModelAnswer{request.size() == 1 || request.size() == 2 ? Positive({0x7E}) : Negative(0x3E, kIncorrectLength)};
    default: return std::nullopt;
    }
}

}  // namespace dorvex
