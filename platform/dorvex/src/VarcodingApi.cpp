// Start and end of variant coding on a channel; the coding itself comes with the
// coding domains of the ECU descriptions.
#include "Api.h"
#include "dorvex/Varcoding.h"

using namespace dorvex;

extern "C" {

DorvexHandle VCInit(DorvexHandle channel) {
    Call call("VCInit", Args()("channel", channel), {channel});
    if (call.Intercepted()) return call.Finish<DorvexHandle>(0);
    return call.Finish(WithState([&](State& state) -> DorvexHandle {
        Channel* found = RequireChannel(state, channel);
        if (!found) return 0;
        if (!found->initialised) {
            RaiseChannel(state, *found, DORVEX_E_NOT_INITIALISED, "the channel is not initialised");
            return 0;
        }
        const DorvexHandle handle = state.NewHandle();
        state.communication->varcodings[handle] = Varcoding{channel, state.errors.Create(state.NewHandle())};
        return handle;
    }));
}

int16_t VCExit(DorvexHandle varcoding) {
    Call call("VCExit", Args()("varcoding", varcoding), {0, varcoding});
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        if (state.communication) {
            auto it = state.communication->varcodings.find(varcoding);
            if (it != state.communication->varcodings.end()) {
                state.errors.Remove(it->second.errors);
                state.communication->varcodings.erase(it);
                return 1;
            }
        }
        RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no varcoding " + std::to_string(varcoding));
        return 0;
    }));
}

}  // extern "C"
