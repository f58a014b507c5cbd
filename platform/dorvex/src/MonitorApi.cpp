// Bus monitoring of a channel: a monitor hands out what the channel's ECU sends once it
// is due, CAN frames as a list that the caller gives back, K-line events into the
// caller's buffer. No read waits: what is not due yet comes with a later read.
#include <vector>

#include "Api.h"
#include "Monitors.h"
#include "dorvex/Monitoring.h"

using namespace dorvex;

namespace {

Monitor* RequireMonitor(State& state, DorvexHandle monitor) {
    return RequireIn(state, &Communication::monitors, monitor, "monitor");
}

// A call on an open monitor: an unknown monitor raises the global error and gives the empty value.
template <class T, class Work>
T OnMonitor(const char* function, std::string arguments, DorvexHandle monitor, DorvexErrorHandle* errorHandle,
            Work work) {
    return OnState<T>(function, std::move(arguments), {.errorHandle = errorHandle}, [&](State& state) -> T {
        Monitor* found = RequireMonitor(state, monitor);
        return found ? work(state, *found) : T{};
    });
}

// The frames as one block, linked in order and closed by an empty frame.
DorvexCanFrame* NewFrameList(State& state, const std::vector<CanFrameDescription>& frames) {
    std::vector<DorvexCanFrame> list(frames.size() + 1, DorvexCanFrame{});
    for (std::size_t i = 0; i < frames.size(); ++i) {
        list[i].identifier = frames[i].identifier;
        list[i].length = static_cast<std::uint8_t>(frames[i].data.size());
        std::copy(frames[i].data.begin(), frames[i].data.end(), list[i].data);
    }
    auto* kept = reinterpret_cast<DorvexCanFrame*>(state.frameLists.Block(
        reinterpret_cast<const std::uint8_t*>(list.data()), list.size() * sizeof(DorvexCanFrame)));
    for (std::size_t i = 0; i + 1 < list.size(); ++i) kept[i].link.next = &kept[i + 1].link;
    return kept;
}

}  // namespace

extern "C" {

DorvexHandle MONOpenMonitoring(DorvexHandle channel, DorvexErrorHandle* errorHandle) {
    return OnState<DorvexHandle>("MONOpenMonitoring", Args()("channel", channel),
                                 {.channel = channel, .errorHandle = errorHandle}, [&](State& state) -> DorvexHandle {
        Channel* c = RequireChannel(state, channel);
        return c ? OpenMonitor(state, channel, *c) : 0;
    });
}

int16_t MONGetCANMonitoringData(DorvexHandle monitor, DorvexCanFrame** frames, DorvexErrorHandle* errorHandle) {
    return OnMonitor<int16_t>("MONGetCANMonitoringData", Args()("monitor", monitor), monitor, errorHandle,
                              [&](State& state, Monitor& m) -> int16_t {
        if (!RequireArgument(state, frames, "frame list")) return 0;
        const auto now = Monitor::Clock::now();
        std::vector<CanFrameDescription> due;
        while (!m.canFrames.empty() && m.canFrames.front().at <= now) {
            due.push_back(m.canFrames.front().item);
            m.canFrames.pop_front();
        }
        *frames = NewFrameList(state, due);
        return 1;
    });
}

// Like free(), giving back no list is no error.
int16_t MONFreeCANMonitoringData(DorvexCanFrame* frames) {
    return OnState<int16_t>("MONFreeCANMonitoringData", Args()("frames", static_cast<const void*>(frames)), {},
                            [&](State& state) -> int16_t {
        if (!frames || state.frameLists.Release(frames)) return 1;
        RaiseGlobal(state, DORVEX_E_ARGUMENT, "no frame list of a monitor");
        return 0;
    });
}

int16_t MONCloseMonitoring(DorvexHandle monitor) {
    return OnMonitor<int16_t>("MONCloseMonitoring", Args()("monitor", monitor), monitor, nullptr,
                              [&](State& state, Monitor&) -> int16_t {
        state.communication->monitors.erase(monitor);
        return 1;
    });
}

uint16_t MONLowLevelReadKLineMonitoring(DorvexHandle monitor, DorvexKLineEvent* events, int32_t capacity) {
    return OnMonitor<uint16_t>("MONLowLevelReadKLineMonitoring", Args()("monitor", monitor)("capacity", capacity), monitor,
                               nullptr, [&](State& state, Monitor& m) -> uint16_t {
        if (capacity < 0 || (capacity > 0 && !RequireArgument(state, events, "event buffer"))) {
            if (capacity < 0) RaiseGlobal(state, DORVEX_E_ARGUMENT, "a negative capacity");
            return 0;
        }
        const auto now = Monitor::Clock::now();
        uint16_t count = 0;
        while (count < capacity && count < 0xFFFF && !m.kLineEvents.empty() && m.kLineEvents.front().at <= now) {
            const KLineEventDescription& event = m.kLineEvents.front().item;
            events[count++] = DorvexKLineEvent{event.value, event.firstCode, event.secondCode, event.timeStamp};
            m.kLineEvents.pop_front();
        }
        return count;
    });
}

}  // extern "C"
