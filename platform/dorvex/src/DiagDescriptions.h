#pragma once
// What an ECU description says about the ECU's diagnostic behaviour: its named
// services with their parameters, its answers to raw requests, its UDS data
// identifiers and access levels, and its identification block.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ParamValue.h"

namespace dorvex {

// A message reports its length in 16 bits; the answer to a read of a data identifier
// carries three bytes before the value.
constexpr std::size_t kMaxMessageLength = 0xFFFF;
constexpr std::size_t kMaxDidLength = kMaxMessageLength - 3;

// Where a presentation parameter takes its value from when the service has run.
enum class ValueSource {
    Fixed,        // the description's value
    Answer,       // the ECU's answer to the service's request, from a byte offset
    Preparation,  // the value a preparation parameter was given
};

struct ParamDescription {
    std::int32_t type = 0;                // the DSP type code that the runtime reports
    ParamKind kind = ParamKind::None;
    ParamValue value;                     // preparation: its value until one is set; presentation: the fixed value
    std::vector<std::string> choices;     // Choice
    std::size_t dumpLength = 0;           // a dump preparation: the number of bytes it takes
    bool hexText = false;                 // a text preparation goes out as the bytes its hexadecimal digits spell
    std::optional<std::string> unit;
    ValueSource source = ValueSource::Fixed;
    std::size_t offset = 0;               // Answer: the first byte taken
    std::optional<std::size_t> length;    // Answer: the bytes taken by a text or dump; else to the end
    std::size_t preparation = 0;          // Preparation: its index
};

enum class FailureKind { Channel, Global, Negative };

// A named service fails on chosen attempts (executions counted from when its
// description was loaded).
struct ServiceFailure {
    unsigned attempt = 1;
    bool every = false;                   // also every later attempt
    FailureKind kind = FailureKind::Channel;
    std::uint16_t number = 2010;
    std::string text = "the ECU does not answer";
};

struct ServiceDescription {
    std::string name;
    Bytes request;                        // sent with the preparations appended; empty: answered from the description
    bool negative = false;                // a service without request that answers negatively
    // A description job that unlocks this access level (its odd seed sub-function) in place
    // of one request: seed request, the key of the seed rule, key; 0: none.
    std::uint8_t securityAccess = 0;
    std::vector<ParamDescription> preparations;
    std::vector<ParamDescription> presentations;
    std::vector<ServiceFailure> failures;
};

// One message of an answer, as the collection of a raw request hands it out.
struct MessageDescription {
    std::uint8_t kind = 'C';              // 'C' complete, 'D' data, 'L' last, 'R' refused, or any other byte
    Bytes data;
    std::uint16_t payloadStart = 0;
};
using Answer = std::vector<MessageDescription>;

// Successive answers to successive requests (a poll that sees "2, 2, 2, 3"); the last
// repeats. Each is sent after `pending` messages 7F <service> 78 (response pending).
struct AnswerSequence {
    std::vector<Answer> answers;
    unsigned pending = 0;
};

// What a request needs of the ECU's state: a session and an access level (0: any, none).
struct Requirement {
    std::uint8_t session = 0;
    std::uint8_t securityLevel = 0;       // the seed sub-function of the level
};

struct RawRule {
    Bytes request;                        // the whole request, or with prefix its beginning
    bool prefix = false;
    bool override = false;                // wins over the services that the ECU's model serves
    Requirement needs;
    AnswerSequence answer;
};

struct DidDescription {
    Bytes value;                          // until written
    std::vector<Bytes> sequence;          // successive values of reads until written; the last repeats
    unsigned pending = 0;                 // response-pending messages before each answer to a read
    bool writable = false;
    std::optional<std::size_t> length;    // the only length a write may have
    std::uint8_t session = 0;             // the session a write needs; 0: any
    std::uint8_t securityLevel = 0;       // the access level a write needs (its seed sub-function); 0: none
    bool keepsWrong = false;              // a fault: a write is answered, but the first byte is kept inverted
};

struct SecurityLevelDescription {
    std::uint8_t level = 1;               // the seed sub-function (odd); the key comes with level + 1
    std::size_t seedLength = 4;
    std::uint8_t session = 0;             // the session it is offered in; 0: any
    // The ECU's own access value: a seed request that carries it (two bytes, high byte first)
    // unlocks the level at once; one with another value is refused as a wrong key.
    std::optional<std::uint16_t> accessValue;
};

// What a routine does when it is started.
enum class RoutineEffect {
    Fixed,      // answers its bytes
    Set,        // writes the given values into data identifiers, then answers its bytes
    Supplier,   // copies the stored supplier coding back into its identifiers, then answers its bytes
    Crc,        // answers the CRC-8 over the current values of the identifiers that the request lists
};

struct RoutineDescription {
    Requirement needs;
    RoutineEffect effect = RoutineEffect::Fixed;
    Bytes answer;                         // after the echo of the start request
    std::map<std::uint16_t, Bytes> values;   // Set: the values; Supplier: the supplier coding
    unsigned inProgress = 0;              // result requests answered with `progress` before the results
    Bytes progress{0x01};
    std::vector<Bytes> results;           // successive answers to result requests, after the echo
    unsigned pending = 0;                 // response-pending messages before each answer
    // Faults: a CRC answer one off the true CRC (inverted); a positive start answer cut or
    // padded with zero bytes to this length.
    bool wrongCrc = false;
    std::optional<std::size_t> answerLength;
};

// One sub-station of an air-conditioning ECU.
struct SubStationDescription {
    std::uint8_t address = 0;             // 0 to 7; bit `address` of the mask
    bool present = true;
    Bytes parameters;                     // what its checksums are computed over
    bool failDownload = false;            // answers the parameter download with its address in place of the selector
    bool refuseChecksum = false;          // refuses its checksum with 7F 31 22
};

// The sub-stations of an air-conditioning ECU, served beside the ECU's UDS model: the older
// generation (mask 22 03 01, checksums 1 and 2, parameter download), or the newer one (mask
// 22 09 00, one checksum, its routines locked until its unlock request).
struct HvacDescription {
    bool nextGeneration = false;
    std::vector<SubStationDescription> subStations;
    Requirement needs;                    // the session the sub-station routines need
    Bytes unlockRequest{0x31, 0x01, 0x03, 0x02};   // next generation: the request that unlocks its routines
    unsigned pending = 0;                 // response-pending messages before each routine answer

    std::uint8_t Mask() const {
        std::uint8_t mask = 0;
        for (const SubStationDescription& s : subStations) mask |= s.present ? static_cast<std::uint8_t>(1u << s.address) : 0;
        return mask;
    }
};

// The services of a UDS or KWP2000 ECU's model. For KWP2000, identifiers are the local
// identifiers (one byte) and sessions the diagnostic modes.
struct UdsDescription {
    std::vector<std::uint8_t> sessions{1, 2, 3};
    std::map<std::uint16_t, DidDescription> dids;
    std::map<std::uint8_t, SecurityLevelDescription> security;
    std::map<std::uint16_t, RoutineDescription> routines;
    std::map<std::uint8_t, Bytes> identification;   // KWP2000 1A: the answer to each option
    // KWP2000: the diagnostic mode in which an older ECU takes the parameter-byte download
    // (the mode its unlock service sets); 0: the ECU takes none.
    std::uint8_t parameterDownloadMode = 0;
    // KWP2000: the FIN service (22/2E 03 xx, the counter routine 31 FA): the FIN and the
    // FIN WORM it starts with, 17 characters each, and the counter.
    struct Fin {
        std::string fin;
        std::string finWorm;
        std::uint8_t counter = 0;
    };
    std::optional<Fin> fin;
    std::optional<HvacDescription> hvac;   // UDS: the sub-stations of an air-conditioning ECU
};

// Every field may be missing; the block then reports it as not valid.
struct IdBlockDescription {
    std::optional<std::uint16_t> diagVersion;
    std::optional<std::uint16_t> swVersion;
    std::optional<std::uint8_t> manufacturingYear;
    std::optional<std::uint8_t> manufacturingWeek;
    std::optional<std::string> qzNumber;
    std::optional<std::string> shortIdCan;   // three characters
};

struct DiagDescription {
    std::vector<ServiceDescription> services;
    std::vector<RawRule> rawRules;
    std::optional<Answer> defaultAnswer;
    std::optional<UdsDescription> uds;
    std::optional<UdsDescription> kwp2000;
    IdBlockDescription idBlock;
    unsigned rebootMs = 0;                // silent this long after a reset or an ignition on
    unsigned pendingMs = 1000;            // the runtime's wait after each response-pending message
};

}  // namespace dorvex
