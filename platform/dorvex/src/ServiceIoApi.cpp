// Creating, running and deleting the IO objects of named diagnostic services.
#include <algorithm>

#include "ServiceIo.h"
#include "dorvex/Services.h"

using namespace dorvex;

namespace {

// The failure that the description arms for this attempt of the service, if any.
const ServiceFailure* FailureOf(const ServiceDescription& service, unsigned attempt) {
    // Entries are tried in the description's order and the first match wins. An entry with every
    // set also matches each later attempt: with attempt 2 and every, attempts 2, 3 and 4 fail but
    // attempt 1 does not; without every, only attempt 2 fails.
    for (const ServiceFailure& failure : service.failures) {
        if (attempt == failure.attempt || (failure.every && attempt > failure.attempt)) return &failure;
    }
    // Null means that this attempt runs with no failure at all.
    return nullptr;
}

}  // namespace

extern "C" {

// Finds the service by its exact name among the diagnostic services of the channel's ECU and
// stores a new IO under a fresh handle. It returns 0 and raises on the channel when the name is
// null, the channel is not initialised or the ECU has no such service.
DorvexHandle DMCreateDiagServiceIO(DorvexHandle channel, const char* service) {
    return OnChannel<DorvexHandle>(
        "DMCreateDiagServiceIO", Args()("channel", channel)("service", service), channel,
        [&](State& state, Channel& c) -> DorvexHandle {
            // The null check comes first, so the std::string(service) built for the error text
            // below never sees a null pointer.
            if (!RequireArgument(state, service, "service name")) return 0;
            if (!RequireInitialised(state, c)) return 0;
            const EcuDescription& ecu = EcuOf(state, c);
            const auto& services = ecu.diag.services;
            // If two services share a name, the first one in the description is used.
            const auto it = std::find_if(services.begin(), services.end(),
                                         [&](const ServiceDescription& s) { return s.name == service; });
            if (it == services.end()) {
                RaiseChannel(state, c, DORVEX_E_UNKNOWN_SERVICE,
                             "the ECU " + ecu.name + " has no diagnostic service " + std::string(service));
                return 0;
            }
            DiagServiceIo io;
            io.channel = channel;
            io.ecuKey = c.ecuKey;
            // The service is kept as its position in ecu.diag.services rather than as a pointer to
            // it.
            io.service = static_cast<std::size_t>(it - services.begin());
            // The preparations start with the description's values, one per parameter and in the
            // description's order, so the IO can run without the caller setting anything.
            for (const ParamDescription& param : it->preparations) io.preparations.push_back(param.value);
            // The handle comes from State's single counter, so it never equals a channel or
            // varcoding handle.
            const DorvexHandle handle = state.NewHandle();
            state.communication->serviceIos[handle] = std::move(io);
            return handle;
        });
}

int16_t DMDeleteDiagServiceIO(DorvexHandle io) {
    return OnIo<int16_t>("DMDeleteDiagServiceIO", Args()("io", io), io,
                         [&](State& state, DiagServiceIo&, const ServiceDescription&) -> int16_t {
                             // Erasing destroys the DiagServiceIo the lambda received, so nothing
                             // may use it after this line.
                             state.communication->serviceIos.erase(io);
                             return 1;
                         });
}

int16_t DMDoDiagService(DorvexHandle io, int32_t flags) {
    return OnIo<int16_t>("DMDoDiagService", Args()("io", io)("flags", flags), io,
                         [&](State& state, DiagServiceIo& o, const ServiceDescription& service) -> int16_t {
                             Channel& channel = state.communication->channels.at(o.channel);
                             if (!RequireAnswering(state, channel)) return 0;
                             // The request is built and checked before the attempt is counted. A
                             // call that fails on the channel's state or on the request therefore
                             // uses up no attempt.
                             const std::optional<Bytes> request = RequireRequest(state, service, o);
                             if (!request) return 0;
                             // The counter belongs to the session's entry for the ECU and is keyed
                             // by service name, not by IO. Deleting an IO and creating a new one
                             // therefore keeps counting: the first run is attempt 1, the next is
                             // 2, and so on, until the session ends.
                             const unsigned attempt = ++state.session->ecus.at(o.ecuKey).serviceAttempts[service.name];
                             const ServiceFailure* failure = FailureOf(service, attempt);
                             // A Channel or Global failure raises its number and text in the
                             // matching error store and returns 0 without running the service.
                             if (failure && failure->kind == FailureKind::Channel) {
                                 RaiseChannel(state, channel, failure->number, failure->text);
                                 return 0;
                             }
                             if (failure && failure->kind == FailureKind::Global) {
                                 RaiseGlobal(state, failure->number, failure->text);
                                 return 0;
                             }
                             // A failure of any other kind still runs the service, and the last
                             // argument tells RunService that a failure is armed for this attempt.
                             RunService(state, channel, o, service, *request, failure != nullptr);
                             return 1;
                         });
}

int16_t DMDiagServiceIOIsNegativeResponse(DorvexHandle io) {
    return OnIo<int16_t>("DMDiagServiceIOIsNegativeResponse", Args()("io", io), io,
                         [&](State& state, DiagServiceIo& o, const ServiceDescription& service) -> int16_t {
                             // && binds before ?: and short-circuits, so o.negative is read only
                             // after RequireRun passes. On an IO that has not run, the call
                             // returns 0 rather than a stale flag.
                             return RequireRun(state, o, service) && o.negative ? 1 : 0;
                         });
}

int16_t DMDiagServiceIOGetRequestBytes(DorvexHandle io, const uint8_t** bytes, uint16_t* length) {
    return OnIo<int16_t>("DMDiagServiceIOGetRequestBytes", Args()("io", io), io,
                         [&](State& state, DiagServiceIo& o, const ServiceDescription& service) -> int16_t {
                             // Both output pointers are checked before the request is built, so a
                             // null one leaves nothing half written.
                             if (!RequireArgument(state, bytes, "byte pointer") || !RequireArgument(state, length, "length")) {
                                 return 0;
                             }
                             // The request is built by RequireRequest from the service and the IO
                             // on each call, so it follows the IO's current parameters.
                             const std::optional<Bytes> request = RequireRequest(state, service, o);
                             if (!request) return 0;
                             *bytes = state.texts.KeepBytes(*request);
                             *length = static_cast<uint16_t>(request->size());
                             // The bytes live in the text pool, so the pointer stays valid after
                             // the call, and requests with equal content share one stored copy.
                             return 1;
                         });
}

}  // extern "C"
