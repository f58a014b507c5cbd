/*
 * Answers the sub-station requests of a simulated air-conditioning ECU before its general model
 * sees them. AnswerHvac matches a request against the mask read, the unlock request and the two
 * routine prefixes, and returns nothing for anything else so the caller goes on to the general
 * model. A routine or unlock request first passes the description's refusal check. Unlock then
 * sets the shared state flag that the newer generation's routines require, and Checksum or
 * Download check length and sub-station and answer by echoing the request's head.
 */
#include "HvacServer.h"

#include <algorithm>

namespace dorvex {
namespace {

using namespace nrc;

constexpr std::uint8_t kConditionsNotCorrect = 0x22;

const Bytes kChecksumRoutine{0x31, 0x01, 0x03, 0x00};
const Bytes kDownloadRoutine{0x31, 0x01, 0x03, 0x01};

bool StartsWith(const Bytes& request, const Bytes& start) {
    // A request shorter than the prefix is never a match, so std::equal never reads past the
    // request's end.
    return request.size() >= start.size() && std::equal(start.begin(), start.end(), request.begin());
}

const SubStationDescription* PresentAt(const HvacDescription& hvac, std::uint8_t address) {
    // A sub-station counts only when it is both at the address and marked present; with repeated
    // addresses the first one wins.
    auto found = std::find_if(hvac.subStations.begin(), hvac.subStations.end(),
                              [&](const SubStationDescription& s) { return s.address == address && s.present; });
    return found == hvac.subStations.end() ? nullptr : &*found;
}

Answer Echo(const Bytes& request, std::size_t count, Bytes rest = {}) {
    // The service byte is raised by 0x40, so 31 01 03 00 becomes 71 01 03 00. Callers must pass a
    // count of at least 1 and no more than the request's size.
    Bytes answer(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(count));
    answer[0] = static_cast<std::uint8_t>(answer[0] + 0x40);
    answer.insert(answer.end(), rest.begin(), rest.end());
    return Positive(std::move(answer));
}

// 31 01 03 00 n address (older generation) or 31 01 03 00 address (newer one).
Answer Checksum(const HvacDescription& hvac, const Bytes& request) {
    // The address is always the last byte, read with request.back(); only the older generation has
    // a checksum-number byte before it.
    if (request.size() != (hvac.nextGeneration ? 5u : 6u)) return Negative(0x31, kIncorrectLength);
    const std::uint8_t number = hvac.nextGeneration ? 1 : request[4];
    if (number != 1 && number != 2) return Negative(0x31, kOutOfRange);
    const SubStationDescription* subStation = PresentAt(hvac, request.back());
    if (!subStation) return Negative(0x31, kOutOfRange);
    if (subStation->refuseChecksum) return Negative(0x31, kConditionsNotCorrect);
    // The newer generation answers with the bare echo and no checksum bytes.
    if (hvac.nextGeneration) return Echo(request, 4);
    const std::uint16_t checksum = SubStationChecksum(subStation->parameters, number);
    // Appended high byte first: checksum 0x4435 gives 71 01 03 00 44 35.
    return Echo(request, 4, {static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum)});
}

// 31 01 03 01 selector, the selector the mask bit of the sub-station.
Answer Download(const HvacDescription& hvac, const Bytes& request) {
    if (request.size() != 5) return Negative(0x31, kIncorrectLength);
    const std::uint8_t selector = request[4];
    const SubStationDescription* subStation = nullptr;
    // The selector must equal exactly one bit: 0x04 picks address 2, while 0x00 or 0x06 picks none
    // and is refused as out of range.
    for (std::uint8_t address = 0; address < 8; ++address) {
        if (selector == 1u << address) subStation = PresentAt(hvac, address);
    }
    if (!subStation) return Negative(0x31, kOutOfRange);
    // With failDownload the sub-station's address is echoed in place of its selector, so address 2
    // answers 02 instead of 04.
    return Echo(request, 4, {subStation->failDownload ? subStation->address : selector});
}

}  // namespace

std::uint16_t SubStationChecksum(const Bytes& parameters, std::uint8_t number) {
    std::uint16_t words = 0;
    // Example: parameters 12 34 56 give 0x1234 ^ 0x5600 = 0x4434, and number 2 returns 0x4435.
    for (std::size_t i = 0; i < parameters.size(); i += 2) {
        const std::uint8_t low = i + 1 < parameters.size() ? parameters[i + 1] : 0;
        words ^= static_cast<std::uint16_t>(parameters[i] << 8 | low);
    }
    return static_cast<std::uint16_t>(words + number - 1);
}

std::optional<ModelAnswer> AnswerHvac(const HvacDescription& hvac, EcuState& state, const Bytes& request) {
    const Bytes maskRead = hvac.nextGeneration ? Bytes{0x22, 0x09, 0x00} : Bytes{0x22, 0x03, 0x01};
    if (request == maskRead) {
        Bytes answer{0x62, request[1], request[2]};
        // The older answer is 62 03 01 00 00 00 followed by the mask byte; the newer one is 62 09
        // 00 followed by the mask byte.
        if (!hvac.nextGeneration) answer.insert(answer.end(), {0x00, 0x00, 0x00});
        answer.push_back(hvac.Mask());
        return ModelAnswer{Positive(std::move(answer))};
    }
    const bool unlock = hvac.nextGeneration && request == hvac.unlockRequest;
    const bool checksum = StartsWith(request, kChecksumRoutine);
    const bool download = !hvac.nextGeneration && StartsWith(request, kDownloadRoutine);
    // Unlock exists only for the newer generation and download only for the older one; the
    // checksum prefix is taken by both.
    if (!unlock && !checksum && !download) return std::nullopt;

    // Checked before any state change, so a refused unlock leaves the routines locked.
    if (std::optional<Answer> refusal = RefusalOf(hvac.needs, state, request.front())) return ModelAnswer{*refusal};
    Answer answer;
    if (unlock) {
        state.subStationsUnlocked = true;
        answer = Echo(request, request.size());
    } else if (hvac.nextGeneration && !state.subStationsUnlocked) {
        answer = Negative(0x31, kAccessDenied);
    } else {
        answer = checksum ? Checksum(hvac, request) : Download(hvac, request);
    }
    // The mask read returns earlier, so it skips both the refusal check and the pending wrapper.
    return ModelAnswer{WithPending(std::move(answer), request.front(), hvac.pending)};
}

}  // namespace dorvex
