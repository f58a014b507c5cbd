// Construction and destruction of the runtime and of its communication.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "Api.h"
#include "DescriptionReader.h"
#include "RuntimeSetup.h"
#include "dorvex/Lifecycle.h"
#include "win32/Clock.h"

using namespace dorvex;

namespace {

// Collects a null-terminated array of C strings into owned strings. A null array gives an empty
// list, and the walk stops at the first null entry, so anything after it is never read.
std::vector<std::string> PathList(const char* const* list) {
    std::vector<std::string> paths;
    for (; list && *list; ++list) paths.emplace_back(*list);
    return paths;
}

// The record must match the runtime's own initializer byte for byte in its magic and exactly in
// its version. A null record fails without being read.
bool ValidRecord(const DorvexConstructRecord* record) {
    static const DorvexConstructRecord expected = DORVEX_CONSTRUCT_RECORD_INIT;
    return record && std::memcmp(record->magic, expected.magic, sizeof expected.magic) == 0 &&
           record->version == expected.version;
}

// The interface nodes are open to the node setters only while the callback runs.
class NodeWindow {
public:
    // Publishes the address range of the node vector in the shared state, which is the range
    // OpenNode checks pointers against. The vector must outlive the window and must not be resized
    // while it is open, or the stored pointers dangle.
    explicit NodeWindow(std::vector<DorvexInterfaceNode>& nodes) {
        WithState([&](State& state) {
            state.nodesBegin = nodes.data();
            state.nodesEnd = nodes.data() + nodes.size();
        });
    }
    // Clears the range when the scope ends, even if the callback throws, so a node setter called
    // after construction finds no open list and fails.
    ~NodeWindow() {
        WithState([](State& state) { state.nodesBegin = state.nodesEnd = nullptr; });
    }
    // A copy's destructor would clear the range while the original window still holds it open, so
    // copying is deleted.
    NodeWindow(const NodeWindow&) = delete;
    NodeWindow& operator=(const NodeWindow&) = delete;
};

// Builds one node more than there are cards as a terminator. Each real node links to the next, so
// two cards give nodes 0→1→2, and the terminator's own link is never set here.
void RunNodeCallback(DorvexNodeCallback callback, std::vector<Card>& cards) {
    std::vector<DorvexInterfaceNode> nodes(cards.size() + 1);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        nodes[i].link.next = &nodes[i + 1].link;
        nodes[i].cardId = cards[i].description.id;
        // Copying at most size-1 characters leaves the last byte at the vector's value-initialized
        // zero. A long boot name is therefore cut and still terminated.
        std::strncpy(nodes[i].firmwareName, cards[i].node.firmwareName.c_str(), sizeof nodes[i].firmwareName - 1);
        nodes[i].enabled = 1;
    }
    {
        // The window's block ends before the copy-back loop, so the list is closed again as soon
        // as the callback returns.
        NodeWindow window(nodes);
        callback(nodes.data());
    }
    // Copies back every field a node setter can change. strnlen bounds the name by the array size,
    // so a name without a terminator still yields at most that many characters.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const DorvexInterfaceNode& node = nodes[i];
        cards[i].node.firmwareName.assign(node.firmwareName, strnlen(node.firmwareName, sizeof node.firmwareName));
        cards[i].node.loadMode = node.loadMode;
        cards[i].node.resetMode = node.resetMode;
        cards[i].node.enabled = node.enabled;
    }
}

// A node of the list that the construction callback holds, else null (and the error raised).
DorvexInterfaceNode* OpenNode(State& state, DorvexInterfaceNode* node) {
    // Compares addresses as integers: the pointer must lie inside the open range and at a whole
    // node offset from its start. With begin 1000 and a node size of 40, 1080 passes as the third
    // node and 1060 is refused. With no window open, both bounds are null and every non-null
    // pointer fails the upper-bound test.
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const auto begin = reinterpret_cast<std::uintptr_t>(state.nodesBegin);
    const auto end = reinterpret_cast<std::uintptr_t>(state.nodesEnd);
    if (node && at >= begin && at < end && (at - begin) % sizeof(DorvexInterfaceNode) == 0) return node;
    RaiseGlobal(state, DORVEX_E_ARGUMENT, "no node of the interface list under construction");
    return nullptr;
}

// The runtime is constructed and its communication is not; else the global error.
bool RequireNoCommunication(State& state) {
    // Fails whenever RequireSession fails, so a missing runtime is reported before an existing
    // communication.
    if (!RequireSession(state)) return false;
    if (!state.communication) return true;
    RaiseGlobal(state, DORVEX_E_COM_CONSTRUCTED, "the communication is constructed already");
    return false;
}

// Applies the setter under the state lock through OnState. Gives 0 when OpenNode refuses the
// pointer (which has raised the error) and 1 once the setter has run.
template <class Set>
int16_t SetNode(const char* function, Args args, DorvexInterfaceNode* node, Set set) {
    return OnState<int16_t>(function, args, {}, [&](State& state) -> int16_t {
        DorvexInterfaceNode* open = OpenNode(state, node);
        if (!open) return 0;
        set(*open);
        return 1;
    });
}

// Tearing down what is not there is no error.
int16_t TearDown(const char* function, void (*tearDown)(State&)) {
    // An intercepted call finishes with 0 and never touches the state. Otherwise the teardown runs
    // under the lock and the call reports 1, whatever existed before.
    Call call(function, Args());
    if (call.Intercepted()) return call.Finish<int16_t>(0);
    WithState(tearDown);
    return call.Finish<int16_t>(1);
}

}  // namespace

extern "C" {

// Reads every description file first without the lock. Then, under the lock, it checks in this
// order: the record, the language, an existing session, any read failure, and only then builds the
// session. The five reserved arguments are ignored.
int16_t DorvexConstruct(const DorvexConstructRecord* record, const char* language, int32_t reserved1,
                        int32_t reserved2, const char* const* gatewayFiles, const char* const* ecuFiles,
                        int32_t reserved3, int32_t reserved4, int32_t reserved5, int32_t channelCapacity,
                        DorvexErrorHandle* errorHandle) {
    // The lists are copied before the call is opened, so only their counts are logged.
    const std::vector<std::string> gatewayPaths = PathList(gatewayFiles);
    const std::vector<std::string> ecuPaths = PathList(ecuFiles);
    Call call("DorvexConstruct",
              Args()("language", language)("gatewayFiles", gatewayPaths.size())("ecuFiles", ecuPaths.size())(
                  "channelCapacity", channelCapacity),
              {.errorHandle = errorHandle});
    (void)reserved1, (void)reserved2, (void)reserved3, (void)reserved4, (void)reserved5;
    if (call.Intercepted()) return call.Finish<int16_t>(0);

    // The files are read without the lock; other threads may go on meanwhile.
    std::vector<DescriptionFile> gateways, ecus;
    std::string failure;
    // Only DescriptionError is caught: the first failing file stops all further reading and its
    // message is kept for later. A gateway file need not describe an ECU, but an ECU file that
    // describes none fails.
    try {
        for (const std::string& path : gatewayPaths) gateways.push_back(ReadDescription(path));
        for (const std::string& path : ecuPaths) {
            ecus.push_back(ReadDescription(path));
            if (!ecus.back().ecu) throw DescriptionError("description file '" + path + "': it describes no ECU");
        }
    } catch (const DescriptionError& e) {
        failure = e.what();
    }

    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        // A read failure is reported only after the record, language and session checks pass, so a
        // wrong record or a second construction hides it.
        if (!ValidRecord(record)) {
            RaiseGlobal(state, DORVEX_E_CONSTRUCT_RECORD, "the construction record is not the runtime's");
            return 0;
        }
        if (!RequireArgument(state, language, "language")) return 0;
        if (state.session) {
            RaiseGlobal(state, DORVEX_E_ALREADY_CONSTRUCTED, "the runtime is constructed already");
            return 0;
        }
        if (!failure.empty()) {
            RaiseGlobal(state, DORVEX_E_DESCRIPTION, failure);
            return 0;
        }
        std::optional<Session> session = BuildSession(state, ecus, channelCapacity);
        if (!session) return 0;
        // Kept ECU state is adopted before any description is applied, and gateway descriptions
        // are applied before ECU ones. The session is stored only at the end, so a failed
        // BuildSession leaves the runtime unconstructed.
        for (const DescriptionFile& file : ecus) AdoptEcuState(state, *file.ecu, file.keptState);
        for (const DescriptionFile& file : gateways) ApplyDescription(state, file, FaultOrigin::Runtime);
        for (const DescriptionFile& file : ecus) ApplyDescription(state, file, FaultOrigin::Runtime);
        state.session = std::move(session);
        return 1;
    }));
}

int16_t DorvexDestruct(void) { return TearDown("DorvexDestruct", TearDownRuntime); }

// Works in three phases. The driver file is read without the lock, and the communication is
// validated and prepared under it. The caller's node callback then runs unlocked, and the result
// is stored under the lock after a recheck.
int16_t DorvexComConstruct(int32_t* driverValue, int16_t responseTimeout, int32_t firmwareMode,
                           const char* driverPath, DorvexNodeCallback callback, int32_t cableCheck,
                           int32_t reserved1, int32_t reserved2, DorvexErrorHandle* errorHandle) {
    // driverValue is dereferenced for logging only when it is non-null.
    Call call("DorvexComConstruct",
              Args()("driverValue", driverValue ? *driverValue : 0)("responseTimeout", responseTimeout)(
                  "firmwareMode", firmwareMode)("driverPath", driverPath)("callback", callback != nullptr)(
                  "cableCheck", cableCheck),
              {.errorHandle = errorHandle});
    (void)reserved1, (void)reserved2;
    if (call.Intercepted()) return call.Finish<int16_t>(0);

    std::optional<DescriptionFile> file;
    std::string failure;
    // A null path reads nothing. The null path is then reported by RequireArgument before file is
    // ever dereferenced.
    if (driverPath) {
        try {
            file = ReadDescription(driverPath);
            if (!file->interfaceDescription) {
                throw DescriptionError("driver file '" + std::string(driverPath) + "': it describes no interface");
            }
        } catch (const DescriptionError& e) {
            failure = e.what();
        }
    }

    std::optional<Communication> prepared = WithState([&](State& state) -> std::optional<Communication> {
        if (!RequireNoCommunication(state)) return std::nullopt;
        if (!RequireArgument(state, driverValue, "driver value") || !RequireArgument(state, driverPath, "driver path")) {
            return std::nullopt;
        }
        if (!failure.empty()) {
            RaiseGlobal(state, DORVEX_E_DRIVER_FILE, failure);
            return std::nullopt;
        }
        // file is engaged here: a non-null path with no failure means ReadDescription returned and
        // the interface check passed.
        const InterfaceDescription& description = *file->interfaceDescription;
        const std::optional<std::int32_t> code = DriverCodeOf(*driverValue);
        if (!code) {
            RaiseGlobal(state, DORVEX_E_DRIVER_VALUE, "no driver selected (driver value " + std::to_string(*driverValue) + ")");
            return std::nullopt;
        }
        // An empty code list in the description accepts any code that DriverCodeOf yields. With
        // codes {3, 5}, code 4 fails and code 5 passes.
        if (!description.driverCodes.empty() &&
            std::find(description.driverCodes.begin(), description.driverCodes.end(), *code) ==
                description.driverCodes.end()) {
            RaiseGlobal(state, DORVEX_E_DRIVER_VALUE,
                        "the interface has no driver of code " + std::to_string(*code));
            return std::nullopt;
        }
        // Only cableCheck equal to 1 tests the cable; any other value skips the check.
        if (cableCheck == 1 && description.cable == 0) {
            RaiseGlobal(state, DORVEX_E_NO_CABLE, "no cable at the interface");
            return std::nullopt;
        }
        Communication communication;
        communication.cable = description.cable;
        // One tick count is taken for all cards, so every card's ignition script starts from the
        // same moment.
        const auto now = GetTickCount();
        for (const CardDescription& card : description.cards) {
            Card entry;
            entry.description = card;
            entry.handle = state.NewHandle();
            entry.node.firmwareName = card.bootName;
            entry.ignition = IgnitionScript(card.ignition, now);
            communication.cards.push_back(std::move(entry));
        }
        return communication;
    });
    if (!prepared) return call.Finish<int16_t>(0);

    // The caller's callback runs without the lock; it sets the nodes through the runtime.
    if (callback) RunNodeCallback(callback, prepared->cards);

    return call.Finish<int16_t>(WithState([&](State& state) -> int16_t {
        // Another thread may have constructed it while the callback ran.
        if (!RequireNoCommunication(state)) return 0;
        // Stored before the driver description is applied, so ApplyDescription sees the new
        // communication in the state.
        state.communication = std::move(prepared);
        ApplyDescription(state, *file, FaultOrigin::Communication);
        return 1;
    }));
}

int16_t DorvexComDestruct(void) { return TearDown("DorvexComDestruct", TearDownCommunication); }

// Maps a driver code to its driver value, the inverse direction of DriverCodeOf used at
// construction. An unknown code raises the error and gives 0.
int32_t DorvexDriverValue(int32_t driverCode) {
    return OnState<int32_t>("DorvexDriverValue", Args()("driverCode", driverCode), {}, [&](State& state) -> int32_t {
        if (const std::optional<std::int32_t> value = DriverValueOf(driverCode)) return *value;
        RaiseGlobal(state, DORVEX_E_DRIVER_CODE, "no driver of code " + std::to_string(driverCode));
        return 0;
    });
}

// Like the other three node setters, this succeeds only on a node of the list that a running
// construction callback was handed.
int16_t DorvexNodeSetLoadMode(DorvexInterfaceNode* node, int32_t mode) {
    return SetNode("DorvexNodeSetLoadMode", Args()("node", static_cast<const void*>(node))("mode", mode), node,
                   [&](DorvexInterfaceNode& n) { n.loadMode = mode; });
}

int16_t DorvexNodeSetFirmwareName(DorvexInterfaceNode* node, const char* name) {
    return SetNode("DorvexNodeSetFirmwareName", Args()("node", static_cast<const void*>(node))("name", name), node,
                   [&](DorvexInterfaceNode& n) {
                       // The whole name array is cleared first. A null name therefore leaves it
                       // empty, and a long name is cut at size-1 characters and stays terminated.
                       std::memset(n.firmwareName, 0, sizeof n.firmwareName);
                       if (name) std::strncpy(n.firmwareName, name, sizeof n.firmwareName - 1);
                   });
}

int16_t DorvexNodeSetResetMode(DorvexInterfaceNode* node, int32_t mode) {
    return SetNode("DorvexNodeSetResetMode", Args()("node", static_cast<const void*>(node))("mode", mode), node,
                   [&](DorvexInterfaceNode& n) { n.resetMode = mode; });
}

int16_t DorvexNodeSetEnabled(DorvexInterfaceNode* node, int32_t enabled) {
    return SetNode("DorvexNodeSetEnabled", Args()("node", static_cast<const void*>(node))("enabled", enabled), node,
                   [&](DorvexInterfaceNode& n) { n.enabled = enabled; });
}

// Only checks that the communication is constructed, giving 1 if so and 0 otherwise; the TL
// variant below does the same.
int16_t CMGetMoreDorvexResources(DorvexErrorHandle* errorHandle) {
    return OnState<int16_t>("CMGetMoreDorvexResources", Args(), {.errorHandle = errorHandle},
                            [](State& state) -> int16_t { return RequireCommunication(state) ? 1 : 0; });
}

int16_t CMGetMoreDorvexTLResources(DorvexErrorHandle* errorHandle) {
    return OnState<int16_t>("CMGetMoreDorvexTLResources", Args(), {.errorHandle = errorHandle},
                            [](State& state) -> int16_t { return RequireCommunication(state) ? 1 : 0; });
}

}  // extern "C"
