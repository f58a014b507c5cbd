/*
 * Maps driver codes to driver values and back, applies a loaded description's version data and
 * faults, and builds and tears down the session and communication. BuildSession adds each file's
 * ECU through AddEcu, which gives the ECU and each of its resources a fresh handle and indexes
 * them by the ECU's name key. TearDownRuntime tears down the communication first, then the lists,
 * the runtime's faults and the session.
 */
#include "RuntimeSetup.h"

#include <algorithm>
#include <array>

#include "Ansi.h"
#include "Runtime.h"

namespace dorvex {
namespace {

// A driver value is kDriverValueBase ORed with one of these codes, e.g. code 5 gives 0x4405.
constexpr std::array<std::int32_t, 8> kDriverCodes = {2, 4, 5, 6, 8, 9, 10, 11};
constexpr std::int32_t kDriverValueBase = 0x4400;

bool KnownDriverCode(std::int32_t code) {
    return std::find(kDriverCodes.begin(), kDriverCodes.end(), code) != kDriverCodes.end();
}

}  // namespace

std::optional<std::int32_t> DriverValueOf(std::int32_t driverCode) {
    if (!KnownDriverCode(driverCode)) return std::nullopt;
    return kDriverValueBase | driverCode;
}

std::optional<std::int32_t> DriverCodeOf(std::int32_t driverValue) {
    // Only the low byte is the code and the rest must equal the base exactly: 0x4405 gives 5,
    // while 0x4403 (unknown code) and 0x4505 (other base) give nothing.
    const std::int32_t code = driverValue & 0xFF;
    if ((driverValue & ~0xFF) != kDriverValueBase || !KnownDriverCode(code)) return std::nullopt;
    return code;
}

void ApplyDescription(State& state, const DescriptionFile& file, FaultOrigin origin) {
    // Only values the description sets replace the ones already held.
    if (file.version) state.info.version = *file.version;
    if (file.compilationDate) state.info.compilationDate = *file.compilationDate;
    // Each fault is tagged with its origin, so that tearing down that origin clears it again.
    for (const sim::Fault& fault : file.faults) state.faults.Arm(fault, state.log.Calls(fault.function), origin);
}

std::optional<Session> BuildSession(State& state, const std::vector<DescriptionFile>& ecuFiles,
                                    std::int32_t channelCapacity) {
    Session session;
    // A capacity of zero or below becomes 1.
    session.channelCapacity = std::max<std::int32_t>(1, channelCapacity);
    for (const DescriptionFile& file : ecuFiles) {
        // Each file must carry an ECU; the first ECU described twice stops the build, with the
        // error raised and no session given.
        if (!AddEcu(state, session, *file.ecu)) return std::nullopt;
    }
    return session;
}

bool AddEcu(State& state, Session& session, const EcuDescription& ecu) {
    // ECUs are keyed by NameKey of their name, so two names with the same key count as the same
    // ECU.
    const std::string key = NameKey(ecu.name);
    if (session.ecus.count(key)) {
        RaiseGlobal(state, DORVEX_E_DESCRIPTION,
                    "description file '" + ecu.file + "': the ECU " + ecu.name + " is described twice");
        return false;
    }
    EcuEntry& entry = session.ecus[key];
    entry.description = ecu;
    entry.handle = state.NewHandle();
    // This reverse map is what RequireEcu uses to find an entry from its handle.
    session.ecuHandles[entry.handle] = key;
    for (const ResourceDescription& resource : ecu.resources) {
        const DorvexHandle handle = state.NewHandle();
        session.resources[handle] = Resource{key, resource};
        session.resourcesOfEcu[key].push_back(handle);
    }
    session.cbfFiles.push_back(ecu.file);
    return true;
}

void AdoptEcuState(State& state, const EcuDescription& ecu, const std::optional<KeptState>& kept) {
    const auto known = state.ecuStates.find(NameKey(ecu.name));
    // An ECU already known in this process keeps its state; only a variant the new description
    // lacks is replaced by the description's own.
    if (known != state.ecuStates.end()) {
        // A description of other variants than the one before: the ECU reports one it has.
        if (!ecu.VariantIndex(known->second.kept.variant)) known->second.kept.variant = ecu.variant;
        return;
    }
    EcuState adopted;
    if (kept) adopted.kept = *kept;
    adopted.kept.ecu = ecu.name;
    // A filed variant counts only when the description has it.
    adopted.kept.variant = kept && ecu.VariantIndex(kept->variant) ? kept->variant : ecu.variant;
    // The state as filed and as kept start equal.
    adopted.keptAsFiled = adopted.kept;
    state.ecuStates[NameKey(ecu.name)] = std::move(adopted);
}

void TearDownCommunication(State& state) {
    if (!state.communication) return;
    // The error stores of channels and varcodings are removed before the communication that holds
    // them is reset.
    for (const auto& [handle, channel] : state.communication->channels) state.errors.Remove(channel.errors);
    for (const auto& [handle, varcoding] : state.communication->varcodings) state.errors.Remove(varcoding.errors);
    state.lists.UnlockCards();
    if (state.session) state.session->resourcesLocked = false;
    state.faults.Clear(FaultOrigin::Communication);
    state.communication.reset();
}

void TearDownRuntime(State& state) {
    TearDownCommunication(state);
    state.lists.Clear();
    state.faults.Clear(FaultOrigin::Runtime);
    state.session.reset();
}

}  // namespace dorvex
