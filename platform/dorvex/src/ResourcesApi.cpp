// The ECU resources: one per diagnostic pin and driver type of an ECU description.
#include "Ansi.h"
#include "Api.h"
#include "dorvex/Channels.h"

using namespace dorvex;

namespace {

// The resources of an ECU; the caller must hold the resources locked.
const std::vector<DorvexHandle>* LockedResources(State& state, const char* ecuName) {
    // Communication is checked first, then the name, then the lock, so a missing name is reported
    // only when communication is up.
    if (!RequireCommunication(state) || !RequireArgument(state, ecuName, "ECU name")) return nullptr;
    if (!state.session->resourcesLocked) {
        RaiseGlobal(state, DORVEX_E_NOT_LOCKED, "the resources are not locked");
        return nullptr;
    }
    // An ECU with no entry gets this empty list instead of an error; the list is static, so the
    // returned pointer stays valid after return.
    static const std::vector<DorvexHandle> none;
    auto it = state.session->resourcesOfEcu.find(NameKey(ecuName));
    return it == state.session->resourcesOfEcu.end() ? &none : &it->second;
}

template <class T, class Read>
T ResourceProperty(const char* function, DorvexHandle resource, Read read) {
    // The empty options give this call no error handle. No communication or lock is needed, only a
    // session that knows the handle.
    return OnState<T>(function, Args()("resource", resource), {}, [&](State& state) -> T {
        if (state.session) {
            auto it = state.session->resources.find(resource);
            // Only the resource's description is handed to read.
            if (it != state.session->resources.end()) return read(it->second.description);
        }
        // Raised both when there is no session and when the handle is unknown; the function then
        // returns 0.
        RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no resource " + std::to_string(resource));
        return 0;
    });
}

}  // namespace

extern "C" {

int16_t CMLockResources(DorvexErrorHandle* errorHandle) {
    return OnState<int16_t>("CMLockResources", Args(), {.errorHandle = errorHandle}, [](State& state) -> int16_t {
        if (!RequireCommunication(state)) return 0;
        // Sets the flag that LockedResources requires for the two ECU-resource queries below.
        state.session->resourcesLocked = true;
        return 1;
    });
}

int16_t CMUnlockResources(void) {
    Call call("CMUnlockResources", Args());
    // An intercepted call returns 0 and leaves the lock flag as it was.
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    WithState([](State& state) {
        // With no session there is nothing to clear, and the call still returns 1.
        if (state.session) state.session->resourcesLocked = false;
    });
    return call.Finish<int16_t>(1);
}

uint16_t CMGetNumberOfAvailableChannels(DorvexErrorHandle* errorHandle) {
    return OnState<uint16_t>(
        "CMGetNumberOfAvailableChannels", Args(), {.errorHandle = errorHandle}, [](State& state) -> uint16_t {
            if (!RequireCommunication(state)) return 0;
            const auto open = static_cast<std::int32_t>(state.communication->channels.size());
            // The subtraction is done in int32 and clamped at 0. With a capacity of 4 and 1
            // channel open, the result is 3; with 5 open, it is 0.
            return static_cast<uint16_t>(std::max<std::int32_t>(0, state.session->channelCapacity - open));
        });
}

uint16_t CMGetNumberOfAvailableEcuResources(const char* ecuName, DorvexErrorHandle* errorHandle) {
    return OnState<uint16_t>("CMGetNumberOfAvailableEcuResources", Args()("ecuName", ecuName),
                             {.errorHandle = errorHandle}, [&](State& state) -> uint16_t {
                                 const std::vector<DorvexHandle>* resources = LockedResources(state, ecuName);
                                 // The result is 0 both for an ECU without resources and for a
                                 // failed lookup.
                                 return resources ? static_cast<uint16_t>(resources->size()) : 0;
                             });
}

DorvexHandle CMGetAvailableEcuResource(const char* ecuName, int32_t index, DorvexErrorHandle* errorHandle) {
    return OnState<DorvexHandle>(
        "CMGetAvailableEcuResource", Args()("ecuName", ecuName)("index", index), {.errorHandle = errorHandle},
        [&](State& state) -> DorvexHandle {
            const std::vector<DorvexHandle>* resources = LockedResources(state, ecuName);
            if (!resources) return 0;
            // Valid indexes run from 0 to the count minus 1.
            if (index < 0 || static_cast<std::size_t>(index) >= resources->size()) {
                RaiseGlobal(state, DORVEX_E_INDEX,
                            "the ECU " + std::string(ecuName) + " has no resource " + std::to_string(index));
                return 0;
            }
            return (*resources)[static_cast<std::size_t>(index)];
        });
}

uint16_t RMGetResourceNumber(DorvexHandle resource) {
    // The resource number is the description's pin.
    return ResourceProperty<uint16_t>("RMGetResourceNumber", resource,
                                      [](const ResourceDescription& r) { return r.pin; });
}

int32_t RMGetResourceCode(DorvexHandle resource) {
    // The resource code is the description's driver type.
    return ResourceProperty<int32_t>("RMGetResourceCode", resource,
                                     [](const ResourceDescription& r) { return r.driverType; });
}

}  // extern "C"
