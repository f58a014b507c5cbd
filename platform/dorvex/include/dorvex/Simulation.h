#pragma once
// Test access to the simulated runtime: reset the simulated world, start it from
// description files, inject faults and read the call trace.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dorvex/Types.h"

namespace dorvex::sim {

enum class FaultKind {
    GlobalError,     // the call fails with a global error
    ChannelError,    // ... with an error of the call's channel (else global)
    VarcodingError,  // ... with an error of the call's varcoding (else channel, else global)
    Nothing,         // the call does nothing and returns its empty value, without an error
    Fatal,           // the fatal-error callback is called inside the call
    AccessViolation, // the call raises the platform's access violation (win32::StructuredException)
    OutOfMemory,     // an allocation of the caller's process fails inside the call (std::bad_alloc)
};

// Takes the n-th call of a function, counted from when the fault was armed, and
// with everyCall also each later one. Texts are narrow (Windows-1252).
struct Fault {
    std::string function{};
    unsigned call = 1;
    bool everyCall = false;
    FaultKind kind = FaultKind::GlobalError;
    std::uint16_t number = 0;
    std::string text{};
    // Arguments of the fatal-error callback.
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::string file{};
    std::int32_t line = 0;
};

struct TraceEntry {
    std::string function;
    std::string arguments;
    std::string result;   // "fault: ..." when a fault took the call
    // The call's exchange with the ECU in order: "sent 22 F1 90 (3 bytes)", "received 7F 22 78
    // (3 bytes)" - the first 64 bytes in hexadecimal and the length. Pending answers show here
    // although the caller never sees them.
    std::vector<std::string> messages{};
};

// Forgets everything: runtime and communication, handles, loaded descriptions,
// ECU states, faults, trace, call counts and every registered callback.
void Reset();

// Constructs the runtime and its communication layer from the given files the way
// the libraries do (driver code 4, no construction callback, cable check off).
// On failure returns false and, when given, the runtime's error text.
bool Start(const std::vector<std::filesystem::path>& gatewayFiles,
           const std::vector<std::filesystem::path>& ecuFiles,
           const std::filesystem::path& driverFile, std::string* error = nullptr);

// Throws std::invalid_argument for a function the runtime does not have.
void InjectFault(const Fault& fault);
void ClearFaults();

// The last calls (a ring of 100,000 entries), oldest first.
std::vector<TraceEntry> Trace();
void ClearTrace();

// The requests that the ECU of that name (any case) received, oldest first: the last
// 1,024, from when it came into the runtime or ClearReceived was called.
std::vector<std::vector<std::uint8_t>> Received(std::string_view ecuName);
void ClearReceived(std::string_view ecuName);

// A download (KWP2000 34, 36 ..., 37) as the ECU of that name received it, oldest first.
struct Download {
    std::vector<std::uint8_t> request;   // the 34 request
    std::vector<std::uint8_t> data;      // the bytes of its 36 messages after the service byte, in order
    bool complete = false;               // ended with 37
};
std::vector<Download> Downloads(std::string_view ecuName);

// The parameter bytes that an older ECU of that name kept from the parameter-byte download,
// by PID (groups ended by 37) or identifier (2E and 3B messages); the state file keeps them too.
std::map<std::uint8_t, std::vector<std::uint8_t>> ParameterBytes(std::string_view ecuName);
unsigned CallCount(std::string_view function);
bool IsRuntimeFunction(std::string_view function);

bool RuntimeConstructed();
bool CommunicationConstructed();
std::size_t OpenChannelCount();
// The handles of the coding descriptions (varcode, fragment and preparation handles) and the
// diagnostic-service IO objects that are open now.
std::size_t OpenCodingHandleCount();
std::size_t OpenServiceIoCount();

// The settings that the construction callback left on the interface node of a card.
struct NodeSettings {
    std::string firmwareName;
    std::int32_t loadMode = 0;
    std::int32_t resetMode = 0;
    std::int32_t enabled = 1;
};
std::optional<NodeSettings> CardNodeSettings(std::uint32_t cardId);

// What the ECU sends on its bus while monitors of its channels are open: each open
// monitor hands it out once the given time (scaled like every wait) has passed. False
// when no monitor of a channel of that ECU is open.
bool SendCanFrame(std::string_view ecuName, std::uint32_t identifier, const std::vector<std::uint8_t>& data,
                  unsigned afterMs = 0);
bool SendKLineEvent(std::string_view ecuName, const DorvexKLineEvent& event, unsigned afterMs = 0);

// The flash key that each area of the ECU was flashed with last, by area name.
std::map<std::string, std::string> FlashedKeys(std::string_view ecuName);

// What the simulated ECU of that name (any case) is in and what it keeps, as its named jobs
// and requests left it.
struct EcuStatus {
    std::uint8_t session = 1;           // UDS session or KWP2000 diagnostic mode
    std::uint8_t unlockedLevel = 0;     // the seed sub-function of the unlocked access level; 0: locked
    unsigned resets = 0;                // resets it answered positively
    std::uint8_t resetType = 0;         // the type of the last of them
    // Data (or local) identifiers written, and what each routine was last started with (its
    // bytes after the identifier, such as the option byte of the end-of-line save).
    std::map<std::uint16_t, std::vector<std::uint8_t>> identifiers{};
    std::map<std::uint16_t, std::vector<std::uint8_t>> routineStarts{};
};
// Nothing when no ECU of that name came into the runtime since the last Reset.
std::optional<EcuStatus> Status(std::string_view ecuName);

}  // namespace dorvex::sim
