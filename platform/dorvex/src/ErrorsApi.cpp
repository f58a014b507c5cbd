// The error stores and the fatal error.
#include "Api.h"
#include "dorvex/Errors.h"

using namespace dorvex;

namespace {

// The error readers raise no error of their own: a reader asked about a channel or a
// varcoding that is gone (or never was) would otherwise leave a new global error behind,
// which the caller's next check takes for an error of its next call.
DorvexErrorHandle ChannelStore(State& state, DorvexHandle channel) {
    // Without communication there are no channels, so 0 comes back and nothing is raised. HasError
    // and CHResetError take 0 as a failed lookup, not as the global store.
    if (!state.communication) return 0;
    auto it = state.communication->channels.find(channel);
    return it == state.communication->channels.end() ? 0 : it->second.errors;
}

// Mirrors ChannelStore over the varcodings map; a varcoding that is gone also gives 0 without
// raising.
DorvexErrorHandle VarcodingStore(State& state, DorvexHandle varcoding) {
    if (!state.communication) return 0;
    auto it = state.communication->varcodings.find(varcoding);
    return it == state.communication->varcodings.end() ? 0 : it->second.errors;
}

// The error of the store while one is set (0 names the global store).
const ErrorRecord* SetError(State& state, DorvexErrorHandle store) {
    // Find gives the calling thread's global store for 0 and kGlobal and null for an unknown
    // handle. A record that exists but was reset (set false) counts as no error.
    const ErrorRecord* record = state.errors.Find(store);
    return record && record->set ? record : nullptr;
}

// 0 names no store here: the lookup before has failed.
int16_t HasError(State& state, DorvexErrorHandle store) { return store && SetError(state, store) ? 1 : 0; }

}  // namespace

extern "C" {

int16_t DorvexIsErrorSet(const DorvexErrorHandle* source) {
    // The handle goes straight to SetError, so 0 or kGlobal reads the calling thread's global
    // store, and an unknown handle reads as no error.
    return OnState<int16_t>("DorvexIsErrorSet", Args()("source", SourceHandle(source)), {},
                            [&](State& state) -> int16_t { return SetError(state, SourceHandle(source)) ? 1 : 0; });
}

uint16_t DorvexErrorNumber(const DorvexErrorHandle* source) {
    return OnState<uint16_t>("DorvexErrorNumber", Args()("source", SourceHandle(source)), {},
                             [&](State& state) -> uint16_t {
                                 const ErrorRecord* record = SetError(state, SourceHandle(source));
                                 // 0 both when the store has no error set and when it does not
                                 // exist.
                                 return record ? record->number : 0;
                             });
}

char* DorvexErrorTextAlloc(const DorvexErrorHandle* source) {
    return OnState<char*>("DorvexErrorTextAlloc", Args()("source", SourceHandle(source)), {}, [&](State& state) {
        const ErrorRecord* record = SetError(state, SourceHandle(source));
        // Even with no error set an empty text is allocated, so a result comes from
        // state.allocations, the pool DorvexFree releases into.
        return state.allocations.Text(record ? record->text : std::string());
    });
}

int16_t DorvexResetError(const DorvexErrorHandle* source) {
    return OnState<int16_t>("DorvexResetError", Args()("source", SourceHandle(source)), {},
                            [&](State& state) -> int16_t {
                                // An unknown store is not an error here: the call returns 1
                                // whether or not anything was reset.
                                if (ErrorRecord* record = state.errors.Find(SourceHandle(source)))
                                    *record = ErrorRecord{};
                                return 1;
                            });
}

void DorvexFree(void* memory) {
    Call call("DorvexFree", Args()("memory", static_cast<const void*>(memory)));
    // An intercepted call leaves the memory alone. A null pointer is skipped without taking the
    // state.
    if (!call.Intercepted() && memory) {
        WithState([&](State& state) {
            // Memory the allocations do not recognise is not freed; the call raises a global
            // argument error instead.
            if (!state.allocations.Release(memory)) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT, "DorvexFree: the memory was not handed out by the runtime");
            }
        });
    }
    call.Finish();
}

int16_t CHIsErrorSet(DorvexHandle channel) {
    // Unlike DorvexIsErrorSet, a channel that is gone gives 0 and never falls back to the global
    // store.
    return OnState<int16_t>("CHIsErrorSet", Args()("channel", channel), {.channel = channel},
                            [&](State& state) -> int16_t { return HasError(state, ChannelStore(state, channel)); });
}

DorvexErrorHandle CHErrorHandle(DorvexHandle channel) {
    // 0 for an unknown channel; ErrorStores::Find treats 0 as the calling thread's global store if
    // that value is passed on.
    return OnState<DorvexErrorHandle>("CHErrorHandle", Args()("channel", channel), {.channel = channel},
                                      [&](State& state) { return ChannelStore(state, channel); });
}

int16_t CHResetError(DorvexHandle channel) {
    return OnState<int16_t>("CHResetError", Args()("channel", channel), {.channel = channel},
                            [&](State& state) -> int16_t {
                                const DorvexErrorHandle store = ChannelStore(state, channel);
                                // A channel that is gone gives 0 and raises nothing, the same as
                                // the readers.
                                if (!store) return 0;
                                *state.errors.Find(store) = ErrorRecord{};
                                return 1;
                            });
}

int16_t VCIsErrorSet(DorvexHandle varcoding) {
    // Same rules as CHIsErrorSet, over the varcoding's store.
    return OnState<int16_t>("VCIsErrorSet", Args()("varcoding", varcoding), {.varcoding = varcoding},
                            [&](State& state) -> int16_t { return HasError(state, VarcodingStore(state, varcoding)); });
}

DorvexErrorHandle VCErrorHandle(DorvexHandle varcoding) {
    return OnState<DorvexErrorHandle>("VCErrorHandle", Args()("varcoding", varcoding), {.varcoding = varcoding},
                                      [&](State& state) { return VarcodingStore(state, varcoding); });
}

void DorvexSetFatalErrorCallback(DorvexFatalErrorCallback callback) {
    Call call("DorvexSetFatalErrorCallback", Args()("callback", reinterpret_cast<const void*>(callback)));
    // Only stores the callback; an intercepted call keeps the previous one in place.
    if (!call.Intercepted()) WithState([&](State& state) { state.fatal = callback; });
    call.Finish();
}

}  // extern "C"
