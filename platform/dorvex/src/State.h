#pragma once
// The simulated runtime's whole state. Guarded by the runtime's mutex (Runtime.h).
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Allocations.h"
#include "CallLog.h"
#include "Descriptions.h"
#include "ErrorStores.h"
#include "FaultPlan.h"
#include "IgnitionScript.h"
#include "RuntimeLists.h"
#include "TextPool.h"
#include "dorvex/Simulation.h"
#include "dorvex/Types.h"

namespace dorvex {

struct EcuEntry {
    EcuDescription description;
    DorvexHandle handle = 0;
    std::map<std::string, unsigned> serviceAttempts;  // executions of each named service
};

struct Resource {
    std::string ecuKey;
    ResourceDescription description;
};

// A handle of an ECU's coding description: a domain (varcode handle), a fragment or
// a fragment's preparation.
struct CodingHandle {
    enum class Kind { Domain, Fragment, Preparation } kind = Kind::Domain;
    std::string ecuKey;
    std::size_t domain = 0;
    std::size_t fragment = 0;                         // index into the ECU's fragments
};

// Between DorvexConstruct and DorvexDestruct.
struct Session {
    std::int32_t channelCapacity = 1;
    std::map<std::string, EcuEntry> ecus;             // by NameKey of the ECU name
    std::map<DorvexHandle, std::string> ecuHandles;   // to the ECU key
    std::map<DorvexHandle, Resource> resources;
    std::map<std::string, std::vector<DorvexHandle>> resourcesOfEcu;
    bool resourcesLocked = false;
    std::vector<std::string> cbfFiles;                // in the order they were loaded
    std::vector<CcfDescription> ccfFiles;             // in the order they were added
    std::map<DorvexHandle, CcfDescription> openCcfs;
    std::map<DorvexHandle, CodingHandle> codingHandles;   // handles of the coding descriptions
};

struct Card {
    CardDescription description;
    DorvexHandle handle = 0;
    sim::NodeSettings node;
    IgnitionScript ignition;
};

// A raw request on a channel: sent, then its answer collected message by message.
struct Collection {
    std::optional<Bytes> request;                     // sent and not yet answered
    unsigned long sentIn = 0;                         // the runtime call that took the request
    bool started = false;
    Answer messages;
    std::size_t next = 0;
};

// Flashing on a channel: the flash-ware files added to it and, between DMFlashInit and
// DMFlashExit, the flash mode with its areas and the meanings chosen.
struct FlashAreaEntry {
    DorvexHandle handle = 0;
    FlashArea area;
};

struct Flashing {
    std::vector<CffDescription> files;                // in the order they were added
    bool active = false;                              // in flash mode
    std::vector<FlashAreaEntry> areas;                // of every file, in order
    std::uint32_t durationMs = 0;                     // of every file together
    std::optional<FlashFailure> failure;              // the first file's that has one
    std::vector<std::string> selectedKeys;            // in the order they were set
    bool coding = false;                              // DMFlashDoCoding runs
    float progress = 0;                               // percent of the last or running coding
};

struct Channel {
    DorvexHandle resource = 0;
    std::string ecuKey;
    DorvexErrorHandle errors = 0;
    bool initialised = false;
    std::optional<std::size_t> variant;               // index into the ECU's variants
    std::map<std::string, std::int32_t> comParams;
    Collection collection;
    Flashing flashing;
};

// A bus monitor of a channel: what the ECU sends that the monitor has not handed out yet.
struct Monitor {
    using Clock = std::chrono::steady_clock;
    template <class T>
    struct Due {
        Clock::time_point at;
        T item;
    };
    DorvexHandle channel = 0;
    std::string ecuKey;
    std::deque<Due<CanFrameDescription>> canFrames;   // in the order they fall due
    std::deque<Due<KLineEventDescription>> kLineEvents;
};

// One execution of a named service: its parameters and, once it has run, its results.
struct DiagServiceIo {
    DorvexHandle channel = 0;
    std::string ecuKey;
    std::size_t service = 0;                          // index into the ECU's services
    std::vector<ParamValue> preparations;
    std::vector<ParamValue> presentations;
    bool ran = false;
    bool negative = false;
};

// Variant coding on a channel: the coding of the channel's ECU, domain by domain, as it
// will be written. A domain's bytes are read when first needed: from the ECU when reading
// is on, else zeros.
struct Varcoding {
    DorvexHandle channel = 0;
    DorvexErrorHandle errors = 0;
    std::string ecuKey;
    bool readFromEcu = true;
    std::vector<DorvexHandle> fragments;              // the handle of each fragment of the ECU
    std::map<std::size_t, Bytes> domains;             // bytes by domain index, once read
    std::set<std::size_t> changed;                    // domains to write
    std::map<std::size_t, DorvexHandle> descriptionFragments;   // fragment index to its description handle
};

// Between DorvexComConstruct and DorvexComDestruct.
struct Communication {
    std::uint16_t cable = 0;                          // the interface's cable type
    std::vector<Card> cards;
    std::map<DorvexHandle, Channel> channels;
    std::map<DorvexHandle, Varcoding> varcodings;
    std::map<DorvexHandle, DiagServiceIo> serviceIos;
    std::map<DorvexHandle, Monitor> monitors;
};

struct DebugSettings {
    bool on = false;
    std::int32_t level = 0;
    DorvexDebugCallback info = nullptr;
    DorvexDebugCallback error = nullptr;
    std::int32_t channelLevel = 0;
    DorvexChannelDebugCallback channelInfo = nullptr;
    DorvexChannelDebugCallback channelError = nullptr;
};

struct State {
    // Memory and texts handed out stay valid across a reset of the simulation.
    State(Allocations& keptAllocations, Allocations& keptIdBlocks, Allocations& keptFrameLists, TextPool& keptTexts)
        : allocations(keptAllocations), idBlocks(keptIdBlocks), frameLists(keptFrameLists), texts(keptTexts) {}

    Allocations& allocations;
    Allocations& idBlocks;                            // identification blocks handed out
    Allocations& frameLists;                          // CAN frame lists of the monitors handed out
    TextPool& texts;
    DorvexFatalErrorCallback fatal = nullptr;
    DebugSettings debug;
    ErrorStores errors;
    FaultPlan faults;
    CallLog log;
    RuntimeInfo info;
    RuntimeLists lists;
    std::optional<Session> session;
    std::optional<Communication> communication;
    std::map<std::string, EcuState> ecuStates;         // by NameKey of the ECU name; outlive the runtime
    // The interface nodes while the construction callback runs.
    const DorvexInterfaceNode* nodesBegin = nullptr;
    const DorvexInterfaceNode* nodesEnd = nullptr;
    DorvexHandle nextHandle = 0x100;

    // Handles of every kind come from one counter, so that a handle of one kind is
    // never taken for one of another.
    DorvexHandle NewHandle() { return nextHandle++; }
};

}  // namespace dorvex
