#pragma once
// Loading and tearing down what the runtime and its communication hold.
#include <optional>
#include <string>
#include <vector>

#include "Descriptions.h"
#include "State.h"

namespace dorvex {

// Driver codes and the driver values that the runtime gives out for them.
std::optional<std::int32_t> DriverValueOf(std::int32_t driverCode);
std::optional<std::int32_t> DriverCodeOf(std::int32_t driverValue);

// Applies what a loaded description brings besides ECUs and interface: version data and faults.
void ApplyDescription(State& state, const DescriptionFile& file, FaultOrigin origin);

// Builds the runtime's session from the loaded files; raises the global error and
// gives nothing when the files do not fit together.
std::optional<Session> BuildSession(State& state, const std::vector<DescriptionFile>& ecuFiles,
                                    std::int32_t channelCapacity);

// Adds the ECU of a loaded description file with its resources; false, with the
// global error raised, when the session describes the ECU already.
bool AddEcu(State& state, Session& session, const EcuDescription& ecu);

// Gives an ECU that comes into the runtime its state: what it kept in this process,
// else what its state file holds, else what its description says. The variant it
// reports is always one of the description's.
void AdoptEcuState(State& state, const EcuDescription& ecu, const std::optional<KeptState>& kept);

void TearDownCommunication(State& state);
void TearDownRuntime(State& state);

}  // namespace dorvex
