#pragma once
// What a simulated ECU keeps. Its written part also goes to the ECU's state file,
// when its description names one, so that the next run finds it.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "ParamValue.h"

namespace dorvex {

struct KeptState {
    std::string variant;                        // the variant it reports
    std::map<std::uint16_t, Bytes> dids;        // data identifiers written
    std::map<std::string, std::string> flashed; // the flash key each area was flashed with last
};

struct PendingSeed {
    std::uint8_t level = 0;
    Bytes seed;
};

struct EcuState {
    KeptState kept;
    std::uint8_t session = 1;                   // the default session
    std::uint8_t unlockedLevel = 0;             // 0: locked
    std::optional<PendingSeed> pendingSeed;     // handed out, waiting for its key
    std::uint32_t seedsHandedOut = 0;
    std::deque<Bytes> received;                 // the last kReceivedKept requests, for tests

    static constexpr std::size_t kReceivedKept = 1024;

    // Back to the default session with the access locked, as after a reset.
    void DropSession() {
        session = 1;
        unlockedLevel = 0;
        pendingSeed.reset();
    }
};

}  // namespace dorvex
