// Start and end of variant coding on a channel; the coding itself comes with the
// coding domains of the ECU descriptions.
#include "Api.h"
#include "dorvex/Varcoding.h"

using namespace dorvex;

extern "C" {

DorvexHandle VCInit(DorvexHandle channel) {
    return OnChannel<DorvexHandle>("VCInit", Args()("channel", channel), channel, [&](State& state, Channel& c) -> DorvexHandle {
        if (!RequireInitialised(state, c)) return 0;
        const DorvexHandle handle = state.NewHandle();
        state.communication->varcodings[handle] = Varcoding{channel, state.errors.Create(state.NewHandle())};
        return handle;
    });
}

int16_t VCExit(DorvexHandle varcoding) {
    return OnState<int16_t>(
        "VCExit", Args()("varcoding", varcoding), {.varcoding = varcoding}, [&](State& state) -> int16_t {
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
        });
}

}  // extern "C"
