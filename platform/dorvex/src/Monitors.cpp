/*
 * Builds a channel's bus monitor from the monitor description of the channel's ECU. Its CAN frames
 * and K-line events go into two queues ordered by due time. Each item is due at now plus its delay
 * scaled by win32::ScaledWait, and the monitor is stored under a fresh handle in the
 * communication's monitor map.
 */
#include "Monitors.h"

#include <algorithm>

#include "win32/Clock.h"

namespace dorvex {
namespace {

template <class T>
void Insert(std::deque<Monitor::Due<T>>& queue, const T& item, std::chrono::milliseconds after) {
    // upper_bound places the item after every item due at or before its time. With items due at
    // 10, 20, 20 and 30, a new item due at 20 goes after both 20s and before 30, so equal times
    // keep their scheduling order.
    const auto at = Monitor::Clock::now() + win32::ScaledWait(after);
    const auto later = std::upper_bound(queue.begin(), queue.end(), at,
                                        [](const auto& when, const Monitor::Due<T>& due) { return when < due.at; });
    queue.insert(later, Monitor::Due<T>{at, item});
}

}  // namespace

DorvexHandle OpenMonitor(State& state, DorvexHandle channelHandle, const Channel& channel) {
    Monitor monitor;
    monitor.channel = channelHandle;
    monitor.ecuKey = channel.ecuKey;
    // Needs a constructed session and communication, since both are dereferenced. The at() lookup
    // throws if the channel's ECU key is not in the session. K-line events use their own time
    // stamp as the delay.
    const MonitorDescription& sent = state.session->ecus.at(channel.ecuKey).description.monitor;
    for (const CanFrameDescription& frame : sent.canFrames) Schedule(monitor, frame, std::chrono::milliseconds(frame.dueMs));
    for (const KLineEventDescription& event : sent.kLineEvents) {
        Schedule(monitor, event, std::chrono::milliseconds(event.timeStamp));
    }
    const DorvexHandle handle = state.NewHandle();
    state.communication->monitors[handle] = std::move(monitor);
    return handle;
}

void Schedule(Monitor& monitor, const CanFrameDescription& frame, std::chrono::milliseconds after) {
    Insert(monitor.canFrames, frame, after);
}

void Schedule(Monitor& monitor, const KLineEventDescription& event, std::chrono::milliseconds after) {
    Insert(monitor.kLineEvents, event, after);
}

}  // namespace dorvex
