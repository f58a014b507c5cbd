// The runtime's debug output settings.
#include "Api.h"
#include "dorvex/Lifecycle.h"

using namespace dorvex;

namespace {

// Every setter below goes through this. The call is recorded under the function's name and
// arguments. The debug settings change under the state only when the call is not intercepted. The
// call is finished in either case.
template <class Set>
void SetDebug(const char* function, Args args, Set set) {
    Call call(function, args);
    if (!call.Intercepted()) WithState([&](State& state) { set(state.debug); });
    call.Finish();
}

}  // namespace

extern "C" {

void DorvexSetDebugLevel(int32_t level) {
    SetDebug("DorvexSetDebugLevel", Args()("level", level), [&](DebugSettings& d) { d.level = level; });
}

void DorvexSetDebugInfoCallback(DorvexDebugCallback callback) {
    // Callbacks are recorded only as whether they are set, not by their address.
    SetDebug("DorvexSetDebugInfoCallback", Args()("callback", callback != nullptr),
             [&](DebugSettings& d) { d.info = callback; });
}

void DorvexSetDebugErrorCallback(DorvexDebugCallback callback) {
    SetDebug("DorvexSetDebugErrorCallback", Args()("callback", callback != nullptr),
             [&](DebugSettings& d) { d.error = callback; });
}

void DorvexSetDebugSwitch(int32_t on) {
    // Any nonzero value switches the output on, so 2 does so as well as 1.
    SetDebug("DorvexSetDebugSwitch", Args()("on", on), [&](DebugSettings& d) { d.on = on != 0; });
}

void DorvexSetChannelDebugLevel(int32_t level) {
    // The channel settings are fields apart from the general ones above, so each can be set alone.
    SetDebug("DorvexSetChannelDebugLevel", Args()("level", level), [&](DebugSettings& d) { d.channelLevel = level; });
}

void DorvexSetChannelDebugInfoCallback(DorvexChannelDebugCallback callback) {
    SetDebug("DorvexSetChannelDebugInfoCallback", Args()("callback", callback != nullptr),
             [&](DebugSettings& d) { d.channelInfo = callback; });
}

void DorvexSetChannelDebugErrorCallback(DorvexChannelDebugCallback callback) {
    SetDebug("DorvexSetChannelDebugErrorCallback", Args()("callback", callback != nullptr),
             [&](DebugSettings& d) { d.channelError = callback; });
}

}  // extern "C"
