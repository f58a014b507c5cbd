#pragma once
// What a simulated ECU keeps. Its written part also goes to the ECU's state file,
// when its description names one, so that the next run finds it.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ParamValue.h"

namespace dorvex {

struct KeptState {
    std::string ecu;                            // the ECU whose state it is
    std::string variant;                        // the variant it reports
    std::map<std::uint16_t, Bytes> dids;        // data identifiers written
    std::map<std::string, std::string> flashed; // the flash key each area was flashed with last
    std::map<std::uint8_t, Bytes> parameters;   // parameter bytes downloaded, by PID or identifier
};

// A parameter group of the parameter-byte download, open from its 34 header to its 37 end.
struct ParameterGroup {
    std::uint8_t pid = 0;
    std::size_t count = 0;                // data bytes the header announced
    std::uint16_t checksum = 0;           // 1 plus the sum of the data bytes
    Bytes data;
};

struct PendingSeed {
    std::uint8_t level = 0;
    Bytes seed;
};

struct RoutineState {
    bool started = false;
    unsigned resultRequests = 0;          // since the start
};

// A download (KWP2000 34, 36 ..., 37) as the ECU received it.
struct DownloadRecord {
    Bytes request;                        // the 34 request
    Bytes data;                           // the bytes of its 36 messages after the service byte, in order
    bool complete = false;                // ended with 37
};

struct EcuState {
    KeptState kept;
    KeptState keptAsFiled;                      // kept as the state file was last read or written
    std::uint8_t session = 1;                   // the default session
    std::uint8_t unlockedLevel = 0;             // 0: locked
    std::optional<PendingSeed> pendingSeed;     // handed out, waiting for its key
    std::uint32_t seedsHandedOut = 0;
    std::deque<Bytes> received;                 // the last kReceivedKept requests, for tests
    std::map<std::string, unsigned> answered;   // answers given of each answer sequence
    std::map<std::uint16_t, RoutineState> routines;
    std::vector<DownloadRecord> downloads;      // in the order they were requested
    bool downloading = false;                   // the last download takes 36 messages
    std::optional<ParameterGroup> parameterGroup;   // the parameter group being downloaded
    bool subStationsUnlocked = false;           // an air-conditioning ECU's routines, until the session drops
    std::optional<std::uint32_t> rebootStart;   // tick count of the last reset or ignition on
    std::uint32_t ignitionCard = 0;             // the interface card whose ignition the ECU follows
    unsigned ignitionCycles = 0;                // its ignition cycles that the ECU has seen
    unsigned resets = 0;                        // resets it answered positively (51)
    std::uint8_t resetType = 0;                 // the type of the last of them
    // What each routine was last started with (its bytes after the identifier, such as the
    // option byte of the end-of-line save): what the ECU saved outlives resets and ignition cycles.
    std::map<std::uint16_t, Bytes> routineStarts;
    // The KWP2000 FIN service: the FIN and FIN WORM characters and the counter, once used.
    struct FinState {
        std::string fin;
        std::string finWorm;
        std::uint8_t counter = 0;
    };
    std::optional<FinState> fin;

    static constexpr std::size_t kReceivedKept = 1024;

    // Back to the default session with the access locked, as after a reset; routines
    // and an open download end.
    void DropSession(std::uint8_t defaultSession = 1) {
        session = defaultSession;
        unlockedLevel = 0;
        pendingSeed.reset();
        routines.clear();
        downloading = false;
        parameterGroup.reset();
        subStationsUnlocked = false;
    }
};

}  // namespace dorvex
