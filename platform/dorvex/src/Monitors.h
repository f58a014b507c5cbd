#pragma once
// The bus monitors of the open channels and what their ECUs send to them.
#include <chrono>
#include <cstdint>

#include "State.h"

namespace dorvex {

// A monitor of the channel that sees what the ECU's description says it sends, each item
// due its time after now; gives its handle.
DorvexHandle OpenMonitor(State& state, DorvexHandle channelHandle, const Channel& channel);

// Adds an item to the monitor, due after the given time (scaled like every wait), behind
// what falls due before it.
void Schedule(Monitor& monitor, const CanFrameDescription& frame, std::chrono::milliseconds after);
void Schedule(Monitor& monitor, const KLineEventDescription& event, std::chrono::milliseconds after);

}  // namespace dorvex
