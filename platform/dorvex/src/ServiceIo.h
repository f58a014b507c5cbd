#pragma once
// The IO objects of named diagnostic services: lookups for the DM calls, the
// request a service sends and its execution on the simulated ECU.
#include <initializer_list>
#include <optional>
#include <string>

#include "Api.h"

namespace dorvex {

// The IO object, else the global error.
DiagServiceIo* RequireIo(State& state, DorvexHandle io);
const ServiceDescription& ServiceOf(State& state, const DiagServiceIo& io);
// The parameter at index of the list, of one of the kinds; else the global error.
const ParamDescription* RequireParam(State& state, const std::vector<ParamDescription>& params, std::int32_t index,
                                     const char* list, std::initializer_list<ParamKind> kinds);

// The request bytes: the service's request with each preparation appended; nothing,
// with the global error, when they do not fit into a message.
std::optional<Bytes> RequireRequest(State& state, const ServiceDescription& service, const DiagServiceIo& io);
// Runs the service on the channel's ECU (which answers): a service with a request sends
// the request bytes to the ECU, else the description answers; the presentations take
// their values.
void RunService(State& state, Channel& channel, DiagServiceIo& io, const ServiceDescription& service,
                const Bytes& request, bool negative);

// A call on an IO object: the call counts against the IO's channel, and work runs
// with the runtime's lock held; an unknown IO raises the global error and gives the empty value.
template <class T, class Work>
T OnIo(const char* function, std::string arguments, DorvexHandle io, Work work) {
    const DorvexHandle channel = WithState([&](State& state) -> DorvexHandle {
        if (!state.communication) return 0;
        auto it = state.communication->serviceIos.find(io);
        return it == state.communication->serviceIos.end() ? 0 : it->second.channel;
    });
    Call call(function, std::move(arguments), {channel});
    if (call.Intercepted()) return call.Finish<T>(T{});
    return call.Finish<T>(WithState([&](State& state) -> T {
        DiagServiceIo* found = RequireIo(state, io);
        return found ? work(state, *found, ServiceOf(state, *found)) : T{};
    }));
}

}  // namespace dorvex
