#pragma once
// Shared shape of the exported functions.
#include <string>

#include "Args.h"
#include "Call.h"
#include "Runtime.h"

namespace dorvex {

// A function this runtime does not offer: the clean global error and the empty value.
template <class T>
T NotSupported(const char* function, std::string arguments, CallContext context = {}) {
    Call call(function, std::move(arguments), context);
    if (!call.Intercepted()) WithState([&](State& state) { RaiseNotSupported(state, function); });
    return call.Finish(T{});
}

// A call whose work runs with the runtime's lock held; a fault that takes the
// call leaves the work undone and gives the empty value.
template <class T, class Work>
T OnState(const char* function, std::string arguments, CallContext context, Work work) {
    Call call(function, std::move(arguments), context);
    if (call.Intercepted()) return call.Finish<T>(T{});
    return call.Finish<T>(WithState([&](State& state) -> T { return work(state); }));
}

// A call on an open channel: an unknown channel raises the global error and gives
// the empty value.
template <class T, class Work>
T OnChannel(const char* function, std::string arguments, DorvexHandle channel, Work work) {
    return OnState<T>(function, std::move(arguments), {.channel = channel}, [&](State& state) -> T {
        Channel* found = RequireChannel(state, channel);
        return found ? work(state, *found) : T{};
    });
}

// The error handle that an error source names (see Errors.h).
inline DorvexErrorHandle SourceHandle(const DorvexErrorHandle* source) { return source ? *source : 0; }

}  // namespace dorvex
