#pragma once
// The IO objects of named diagnostic services: lookups for the DM calls, the
// request a service sends and its execution on the simulated ECU.
#include <cstdint>
#include <optional>
#include <string>

#include "Api.h"

namespace dorvex {

// The IO object, else the global error.
DiagServiceIo* RequireIo(State& state, DorvexHandle io);
const ServiceDescription& ServiceOf(State& state, const DiagServiceIo& io);

// The two parameter lists of a service.
enum class ParamList { Preparations, Presentations };

// The parameter at index of the service's list, of the kind when one is given; else the global error.
const ParamDescription* RequireParam(State& state, const ServiceDescription& service, ParamList list, std::int32_t index,
                                     std::optional<ParamKind> kind);
// The service has run on the IO object; else the global error.
bool RequireRun(State& state, const DiagServiceIo& io, const ServiceDescription& service);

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
    return OnState<T>(function, std::move(arguments), {.channel = channel}, [&](State& state) -> T {
        DiagServiceIo* found = RequireIo(state, io);
        return found ? work(state, *found, ServiceOf(state, *found)) : T{};
    });
}

// A call on one parameter of an IO object: work gets the IO, its service and the
// parameter's description; an unknown parameter or one of another kind raises the global error.
template <class T, class Work>
T OnParam(const char* function, std::string arguments, DorvexHandle io, ParamList list, std::int32_t index,
          std::optional<ParamKind> kind, Work work) {
    return OnIo<T>(function, std::move(arguments), io,
                   [&](State& state, DiagServiceIo& o, const ServiceDescription& service) -> T {
                       const ParamDescription* param = RequireParam(state, service, list, index, kind);
                       return param ? work(state, o, service, *param) : T{};
                   });
}

// The number of a list's parameters and the type code of one of them.
std::uint16_t ParamCount(const char* function, DorvexHandle io, ParamList list);
std::int32_t ParamType(const char* function, DorvexHandle io, std::int32_t index, ParamList list);

}  // namespace dorvex
