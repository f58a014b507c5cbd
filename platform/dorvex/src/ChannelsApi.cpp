// ECU channels and their communication parameters.
#include "Ansi.h"
#include "Api.h"
#include "dorvex/Channels.h"

using namespace dorvex;

namespace {

// A parameter that every channel knows, whatever its ECU describes.
constexpr const char* kInitType = "CP_INITTYPE";

// The value of a parameter the channel knows, else null and the channel's error.
std::int32_t* ComParam(State& state, Channel& channel, const char* name) {
    // The lookup is case-sensitive on the exact name, unlike the ECU names that NameKey folds.
    auto it = channel.comParams.find(name);
    if (it != channel.comParams.end()) return &it->second;
    // The error goes to the channel's store, not the global one, because the channel is known.
    RaiseChannel(state, channel, DORVEX_E_UNKNOWN_COMPARAM, std::string("unknown communication parameter ") + name);
    return nullptr;
}

}  // namespace

extern "C" {

// Checks in this order: communication, ECU name, resource, that the resource belongs to the ECU,
// that no other channel holds the resource, and capacity. The first check that fails raises a
// global error and gives 0.
DorvexHandle CMOpenChannel(const char* ecuName, DorvexHandle resource, int32_t reserved1, int32_t timeoutMs,
                           int32_t reserved2, DorvexErrorHandle* errorHandle) {
    (void)reserved1, (void)reserved2;
    return OnState<DorvexHandle>(
        "CMOpenChannel", Args()("ecuName", ecuName)("resource", resource)("timeoutMs", timeoutMs),
        {.errorHandle = errorHandle}, [&](State& state) -> DorvexHandle {
            Communication* communication = RequireCommunication(state);
            if (!communication || !RequireArgument(state, ecuName, "ECU name")) return 0;
            auto found = state.session->resources.find(resource);
            if (found == state.session->resources.end()) {
                RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no resource " + std::to_string(resource));
                return 0;
            }
            const Resource& wanted = found->second;
            // The ECU name is compared through NameKey, so it matches the resource's ECU
            // regardless of the case of its letters.
            if (NameKey(ecuName) != wanted.ecuKey) {
                RaiseGlobal(state, DORVEX_E_UNKNOWN_ECU,
                            "the resource " + std::to_string(resource) + " does not belong to the ECU " + ecuName);
                return 0;
            }
            // Each resource holds at most one channel; a second open on it fails until the first
            // channel is closed.
            for (const auto& [handle, open] : communication->channels) {
                if (open.resource == resource) {
                    RaiseGlobal(
                        state, DORVEX_E_RESOURCE_BUSY,
                        "the resource " + std::to_string(resource) + " is in use by channel " + std::to_string(handle));
                    return 0;
                }
            }
            // For example, with a capacity of 2 and two channels open, a third open fails even
            // when it uses a free resource.
            if (static_cast<std::int32_t>(communication->channels.size()) >= state.session->channelCapacity) {
                RaiseGlobal(state, DORVEX_E_NO_FREE_CHANNEL, "no free channel");
                return 0;
            }
            Channel channel;
            channel.resource = resource;
            channel.ecuKey = wanted.ecuKey;
            // The init type is set to 1 before the ECU's parameters are copied, so an ECU
            // description that lists CP_INITTYPE overrides this default.
            channel.comParams[kInitType] = 1;
            for (const auto& [name, value] : state.session->ecus.at(wanted.ecuKey).description.comParams) {
                channel.comParams[name] = value;
            }
            // Two handles are taken, one for the channel and a separate one for its error store.
            const DorvexHandle handle = state.NewHandle();
            channel.errors = state.errors.Create(state.NewHandle());
            communication->channels[handle] = std::move(channel);
            return handle;
        });
}

// An ECU with an initType of 0 accepts any initialisation type. Otherwise the channel's
// CP_INITTYPE must equal it. For example, an ECU requiring 2 refuses a fresh channel, which starts
// at 1, until CCSetComParameter sets the value to 2.
int16_t CMInitChannel(DorvexHandle channel) {
    return OnChannel<int16_t>("CMInitChannel", Args()("channel", channel), channel, [](State& state, Channel& c) -> int16_t {
        if (!RequireEcuAnswers(state, c)) return 0;
        const EcuDescription& ecu = EcuOf(state, c);
        if (ecu.initType != 0 && c.comParams[kInitType] != ecu.initType) {
            RaiseChannel(state, c, DORVEX_E_INIT_TYPE,
                         "the ECU " + ecu.name + " refuses the initialisation type " +
                             std::to_string(c.comParams[kInitType]));
            return 0;
        }
        c.initialised = true;
        // The channel's variant changes only when VariantIndex gives a value that tests true;
        // otherwise the channel keeps its earlier variant.
        if (const auto reported = ecu.VariantIndex(EcuStateOf(state, c).kept.variant)) c.variant = reported;
        return 1;
    });
}

// The channel stays open and keeps its resource and parameters. Only initialisation is cleared, so
// CMPrepareChannel fails until CMInitChannel runs again.
int16_t CMExitChannel(DorvexHandle channel) {
    return OnChannel<int16_t>("CMExitChannel", Args()("channel", channel), channel, [](State&, Channel& c) -> int16_t {
        c.initialised = false;
        return 1;
    });
}

// Removes everything tied to the channel: its error store, its service objects, its varcodings and
// their error stores, and its monitors. The channel goes last, after which its resource can be
// opened again.
int16_t CMCloseChannel(DorvexHandle channel) {
    return OnChannel<int16_t>("CMCloseChannel", Args()("channel", channel), channel, [&](State& state, Channel& c) -> int16_t {
        state.errors.Remove(c.errors);
        std::erase_if(state.communication->serviceIos, [&](const auto& entry) { return entry.second.channel == channel; });
        std::erase_if(state.communication->varcodings, [&](const auto& entry) {
            if (entry.second.channel != channel) return false;
            state.errors.Remove(entry.second.errors);
            return true;
        });
        std::erase_if(state.communication->monitors, [&](const auto& entry) { return entry.second.channel == channel; });
        state.communication->channels.erase(channel);
        return 1;
    });
}

// Succeeds only on a channel that CMInitChannel initialised and that no CMExitChannel has cleared
// since.
int16_t CMPrepareChannel(DorvexHandle channel) {
    return OnChannel<int16_t>("CMPrepareChannel", Args()("channel", channel), channel,
                              [](State& state, Channel& c) -> int16_t { return RequireInitialised(state, c) ? 1 : 0; });
}

int16_t CCGetComParameter(DorvexHandle channel, const char* name, int32_t* value, int32_t mode) {
    return OnChannel<int16_t>("CCGetComParameter", Args()("channel", channel)("name", name)("mode", mode), channel,
                     [&](State& state, Channel& c) -> int16_t {
                         if (!RequireArgument(state, name, "parameter name") || !RequireArgument(state, value, "value")) {
                             return 0;
                         }
                         const std::int32_t* known = ComParam(state, c, name);
                         if (!known) return 0;
                         *value = *known;
                         return 1;
                     });
}

// Only the first of the count values is stored. The trace shows 0 for the value when the pointer
// is null.
int16_t CCSetComParameter(DorvexHandle channel, const char* name, const int32_t* value, int32_t count, int32_t kind) {
    return OnChannel<int16_t>("CCSetComParameter",
                     Args()("channel", channel)("name", name)("value", value ? *value : 0)("count", count)("kind", kind),
                     channel, [&](State& state, Channel& c) -> int16_t {
                         if (!RequireArgument(state, name, "parameter name") || !RequireArgument(state, value, "value")) {
                             return 0;
                         }
                         // Checked before the name lookup, so a zero count raises a global error
                         // even for a parameter the channel knows.
                         if (count < 1) {
                             RaiseGlobal(state, DORVEX_E_ARGUMENT, "no value to set");
                             return 0;
                         }
                         std::int32_t* known = ComParam(state, c, name);
                         if (!known) return 0;
                         *known = *value;
                         return 1;
                     });
}

// Null output pointers are skipped. The gateway and member types fall back to the resource's
// driver type when the ECU does not give them.
int16_t CHBusInfo(DorvexHandle channel, int32_t* connector, int32_t* gateway, int32_t* member) {
    return OnChannel<int16_t>("CHBusInfo", Args()("channel", channel), channel, [&](State& state, Channel& c) -> int16_t {
        const EcuDescription& ecu = EcuOf(state, c);
        const std::int32_t driverType = state.session->resources.at(c.resource).description.driverType;
        if (connector) *connector = driverType;
        if (gateway) *gateway = ecu.gatewayDriverType.value_or(driverType);
        if (member) *member = ecu.memberDriverType.value_or(driverType);
        return 1;
    });
}

DorvexHandle CHECUHandle(DorvexHandle channel) {
    return OnChannel<DorvexHandle>("CHECUHandle", Args()("channel", channel), channel, [](State& state, Channel& c) {
        return state.session->ecus.at(c.ecuKey).handle;
    });
}

}  // extern "C"
