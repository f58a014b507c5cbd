// The test access of dorvex/Simulation.h.
#include <stdexcept>

#include "Ansi.h"
#include "FunctionNames.h"
#include "Monitors.h"
#include "Runtime.h"
#include "dorvex/Dorvex.h"
#include "dorvex/Simulation.h"

namespace dorvex::sim {
namespace {

// Schedules the item on every open monitor of the ECU.
template <class Item>
bool SendOnBus(std::string_view ecuName, const Item& item, unsigned afterMs) {
    // Returns false when communication is not constructed or when no monitor belongs to the ECU.
    // Otherwise the item is scheduled on each of the ECU's monitors and the result is true.
    return WithState([&](State& state) {
        bool sent = false;
        if (!state.communication) return sent;
        for (auto& [handle, monitor] : state.communication->monitors) {
            // The name is compared through NameKey, the same key that monitors store, so the match
            // follows however NameKey normalises names.
            if (monitor.ecuKey != NameKey(ecuName)) continue;
            Schedule(monitor, item, std::chrono::milliseconds(afterMs));
            sent = true;
        }
        return sent;
    });
}

// The global error's text; the error is reset.
std::string TakeErrorText() {
    // Handle 0 selects the global error store. A null text becomes an empty string, and the store
    // is reset so the next check starts with no error.
    DorvexErrorHandle global = 0;
    char* text = DorvexErrorTextAlloc(&global);
    std::string result = text ? text : "";
    DorvexFree(text);
    DorvexResetError(&global);
    return result;
}

}  // namespace

void Reset() { Runtime::Instance().Reset(); }

bool Start(const std::vector<std::filesystem::path>& gatewayFiles, const std::vector<std::filesystem::path>& ecuFiles,
           const std::filesystem::path& driverFile, std::string* error) {
    // The std::string vectors must outlive the const char* lists built from them, because those
    // lists point into their buffers until the construct calls return.
    std::vector<std::string> gateways, ecus;
    for (const auto& path : gatewayFiles) gateways.push_back(PathToAnsi(path));
    for (const auto& path : ecuFiles) ecus.push_back(PathToAnsi(path));
    std::vector<const char*> gatewayList, ecuList;
    for (const auto& path : gateways) gatewayList.push_back(path.c_str());
    for (const auto& path : ecus) ecuList.push_back(path.c_str());
    // Each list ends with a null pointer; with no files, the list holds only that terminator.
    gatewayList.push_back(nullptr);
    ecuList.push_back(nullptr);
    const std::string driver = PathToAnsi(driverFile);

    const DorvexConstructRecord record = DORVEX_CONSTRUCT_RECORD_INIT;
    DorvexErrorHandle global = 0;
    // The error is reset before construction, so an error left from an earlier call is not taken
    // for a failure of this one.
    DorvexResetError(&global);
    const auto fail = [&] {
        const std::string text = TakeErrorText();
        if (error) *error = text;
        return false;
    };
    // A construct call counts as failed when it returns false and also when it returns true with
    // the global error set.
    if (!DorvexConstruct(&record, "deutsch", 0, 0, gatewayList.data(), ecuList.data(), 0, 0, 0, 80, &global) ||
        DorvexIsErrorSet(&global)) {
        return fail();
    }
    int32_t driverValue = DorvexDriverValue(4);
    if (!DorvexComConstruct(&driverValue, 5000, 3, driver.c_str(), nullptr, 0, 0, 0, &global) ||
        DorvexIsErrorSet(&global)) {
        // The error text is taken first, then the runtime built above is destructed, so a failed
        // Start leaves neither part constructed.
        fail();
        DorvexDestruct();
        return false;
    }
    return true;
}

void InjectFault(const Fault& fault) {
    // Both checks throw before the state is touched, so an invalid fault arms nothing.
    if (!IsRuntimeFunctionName(fault.function)) {
        throw std::invalid_argument("the runtime has no function " + fault.function);
    }
    if (fault.call == 0) throw std::invalid_argument("calls are counted from 1");
    // Arm receives the function's calls so far. FaultOrigin::Test marks the fault, so ClearFaults
    // removes only the faults armed here.
    WithState([&](State& state) { state.faults.Arm(fault, state.log.Calls(fault.function), FaultOrigin::Test); });
}

void ClearFaults() {
    WithState([](State& state) { state.faults.Clear(FaultOrigin::Test); });
}

std::vector<TraceEntry> Trace() {
    return WithState([](State& state) { return state.log.Entries(); });
}

void ClearTrace() {
    WithState([](State& state) { state.log.ClearTrace(); });
}

// Needs no constructed runtime. An unknown ECU gives an empty list, not an error, and the messages
// are copied out of the state under its lock.
std::vector<std::vector<std::uint8_t>> Received(std::string_view ecuName) {
    return WithState([&](State& state) -> std::vector<std::vector<std::uint8_t>> {
        auto it = state.ecuStates.find(NameKey(ecuName));
        if (it == state.ecuStates.end()) return {};
        return {it->second.received.begin(), it->second.received.end()};
    });
}

std::vector<Download> Downloads(std::string_view ecuName) {
    return WithState([&](State& state) {
        std::vector<Download> downloads;
        auto it = state.ecuStates.find(NameKey(ecuName));
        if (it == state.ecuStates.end()) return downloads;
        // Each record is copied field by field into the public Download type, in the order the ECU
        // state holds them.
        for (const DownloadRecord& record : it->second.downloads) downloads.push_back({record.request, record.data, record.complete});
        return downloads;
    });
}

std::map<std::uint8_t, std::vector<std::uint8_t>> ParameterBytes(std::string_view ecuName) {
    return WithState([&](State& state) {
        auto it = state.ecuStates.find(NameKey(ecuName));
        // Returns a copy of the kept parameter map, or an empty map for an unknown ECU.
        return it == state.ecuStates.end() ? std::map<std::uint8_t, std::vector<std::uint8_t>>{}
                                           : it->second.kept.parameters;
    });
}

void ClearReceived(std::string_view ecuName) {
    WithState([&](State& state) {
        auto it = state.ecuStates.find(NameKey(ecuName));
        // Only the received messages are cleared; downloads, kept data and the rest of the ECU
        // state stay as they are.
        if (it != state.ecuStates.end()) it->second.received.clear();
    });
}

unsigned CallCount(std::string_view function) {
    return WithState([&](State& state) { return state.log.Calls(function); });
}

bool IsRuntimeFunction(std::string_view function) { return IsRuntimeFunctionName(function); }

bool RuntimeConstructed() {
    return WithState([](State& state) { return state.session.has_value(); });
}

bool CommunicationConstructed() {
    return WithState([](State& state) { return state.communication.has_value(); });
}

// Each count is 0 while its part of the runtime is not constructed, rather than an error.
std::size_t OpenChannelCount() {
    return WithState([](State& state) { return state.communication ? state.communication->channels.size() : 0; });
}

std::size_t OpenCodingHandleCount() {
    return WithState([](State& state) { return state.session ? state.session->codingHandles.size() : 0; });
}

std::size_t OpenServiceIoCount() {
    return WithState([](State& state) { return state.communication ? state.communication->serviceIos.size() : 0; });
}

std::optional<NodeSettings> CardNodeSettings(std::uint32_t cardId) {
    return WithState([&](State& state) -> std::optional<NodeSettings> {
        if (!state.communication) return std::nullopt;
        for (const Card& card : state.communication->cards) {
            // The first card whose description has this id wins; with no match, or no
            // communication, the result is nullopt.
            if (card.description.id == cardId) return card.node;
        }
        return std::nullopt;
    });
}

bool SendCanFrame(std::string_view ecuName, std::uint32_t identifier, const std::vector<std::uint8_t>& data,
                  unsigned afterMs) {
    // Throws before scheduling anything, so an oversized frame never reaches a monitor.
    if (data.size() > 8) throw std::invalid_argument("a CAN frame carries at most 8 bytes");
    return SendOnBus(ecuName, CanFrameDescription{identifier, data, 0}, afterMs);
}

bool SendKLineEvent(std::string_view ecuName, const DorvexKLineEvent& event, unsigned afterMs) {
    return SendOnBus(ecuName, KLineEventDescription{event.value, event.firstCode, event.secondCode, event.timeStamp},
                     afterMs);
}

std::map<std::string, std::string> FlashedKeys(std::string_view ecuName) {
    return WithState([&](State& state) {
        auto it = state.ecuStates.find(NameKey(ecuName));
        return it == state.ecuStates.end() ? std::map<std::string, std::string>{} : it->second.kept.flashed;
    });
}

std::optional<EcuStatus> Status(std::string_view ecuName) {
    return WithState([&](State& state) -> std::optional<EcuStatus> {
        auto it = state.ecuStates.find(NameKey(ecuName));
        if (it == state.ecuStates.end()) return std::nullopt;
        const EcuState& ecu = it->second;
        return EcuStatus{ecu.session, ecu.unlockedLevel, ecu.resets, ecu.resetType, ecu.kept.dids, ecu.routineStarts};
    });
}

}  // namespace dorvex::sim
