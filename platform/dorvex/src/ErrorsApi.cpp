// The error stores and the fatal error.
#include "Api.h"
#include "dorvex/Errors.h"

using namespace dorvex;

namespace {

DorvexErrorHandle ChannelStore(State& state, DorvexHandle channel) {
    Channel* found = RequireChannel(state, channel);
    return found ? found->errors : 0;
}

DorvexErrorHandle VarcodingStore(State& state, DorvexHandle varcoding) {
    if (state.communication) {
        auto it = state.communication->varcodings.find(varcoding);
        if (it != state.communication->varcodings.end()) return it->second.errors;
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no varcoding " + std::to_string(varcoding));
    return 0;
}

// The error of the store while one is set (0 names the global store).
const ErrorRecord* SetError(State& state, DorvexErrorHandle store) {
    const ErrorRecord* record = state.errors.Find(store);
    return record && record->set ? record : nullptr;
}

// 0 names no store here: the lookup before has failed.
int16_t HasError(State& state, DorvexErrorHandle store) { return store && SetError(state, store) ? 1 : 0; }

}  // namespace

extern "C" {

int16_t DorvexIsErrorSet(const DorvexErrorHandle* source) {
    Call call("DorvexIsErrorSet", Args()("source", SourceHandle(source)));
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        return SetError(state, SourceHandle(source)) ? 1 : 0;
    }));
}

uint16_t DorvexErrorNumber(const DorvexErrorHandle* source) {
    Call call("DorvexErrorNumber", Args()("source", SourceHandle(source)));
    if (call.Intercepted()) return call.Finish<uint16_t>(0);
    return call.Finish<uint16_t>(WithState([&](State& state) -> uint16_t {
        const ErrorRecord* record = SetError(state, SourceHandle(source));
        return record ? record->number : 0;
    }));
}

char* DorvexErrorTextAlloc(const DorvexErrorHandle* source) {
    Call call("DorvexErrorTextAlloc", Args()("source", SourceHandle(source)));
    if (call.Intercepted()) return call.Finish<char*>(nullptr);
    return call.Finish(WithState([&](State& state) {
        const ErrorRecord* record = SetError(state, SourceHandle(source));
        return state.allocations.Text(record ? record->text : std::string());
    }));
}

int16_t DorvexResetError(const DorvexErrorHandle* source) {
    Call call("DorvexResetError", Args()("source", SourceHandle(source)));
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        if (ErrorRecord* record = state.errors.Find(SourceHandle(source))) *record = ErrorRecord{};
        return 1;
    }));
}

void DorvexFree(void* memory) {
    Call call("DorvexFree", Args()("memory", static_cast<const void*>(memory)));
    if (!call.Intercepted() && memory) {
        WithState([&](State& state) {
            if (!state.allocations.Release(memory)) {
                RaiseGlobal(state, DORVEX_E_ARGUMENT, "DorvexFree: the memory was not handed out by the runtime");
            }
        });
    }
    call.Finish();
}

int16_t CHIsErrorSet(DorvexHandle channel) {
    Call call("CHIsErrorSet", Args()("channel", channel), {.channel = channel});
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        return HasError(state, ChannelStore(state, channel));
    }));
}

DorvexErrorHandle CHErrorHandle(DorvexHandle channel) {
    Call call("CHErrorHandle", Args()("channel", channel), {.channel = channel});
    if (call.Intercepted()) return call.Finish<DorvexErrorHandle>(0);
    return call.Finish(WithState([&](State& state) { return ChannelStore(state, channel); }));
}

int16_t CHResetError(DorvexHandle channel) {
    Call call("CHResetError", Args()("channel", channel), {.channel = channel});
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        const DorvexErrorHandle store = ChannelStore(state, channel);
        if (!store) return 0;
        *state.errors.Find(store) = ErrorRecord{};
        return 1;
    }));
}

int16_t VCIsErrorSet(DorvexHandle varcoding) {
    Call call("VCIsErrorSet", Args()("varcoding", varcoding), {.varcoding = varcoding});
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        return HasError(state, VarcodingStore(state, varcoding));
    }));
}

DorvexErrorHandle VCErrorHandle(DorvexHandle varcoding) {
    Call call("VCErrorHandle", Args()("varcoding", varcoding), {.varcoding = varcoding});
    if (call.Intercepted()) return call.Finish<DorvexErrorHandle>(0);
    return call.Finish(WithState([&](State& state) { return VarcodingStore(state, varcoding); }));
}

void DorvexSetFatalErrorCallback(DorvexFatalErrorCallback callback) {
    Call call("DorvexSetFatalErrorCallback", Args()("callback", reinterpret_cast<const void*>(callback)));
    if (!call.Intercepted()) WithState([&](State& state) { state.fatal = callback; });
    call.Finish();
}

}  // extern "C"
