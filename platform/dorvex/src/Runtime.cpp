#include "Runtime.h"

#include "Call.h"
#include "EcuResponder.h"
#include "EcuStateFile.h"
#include "win32/Clock.h"

namespace dorvex {
namespace {

constexpr std::int32_t kLibraryVersion = 5020001;  // 5.20.1

}  // namespace

Runtime& Runtime::Instance() {
    static Runtime runtime;
    return runtime;
}

Runtime::Runtime() { Reset(); }

void Runtime::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = std::make_unique<State>(m_allocations, m_idBlocks, m_frameLists, m_texts);
    m_state->info.version = kLibraryVersion;
    m_state->info.compilationDate = __DATE__;
}

void RaiseIn(State& state, DorvexErrorHandle store, std::uint16_t number, std::string text) {
    const DorvexErrorHandle raisedIn = state.errors.Raise(store, number, text);
    if (Call* call = Call::Current()) call->NoteError(raisedIn == ErrorStores::kGlobal, number, text);
}

void RaiseGlobal(State& state, std::uint16_t number, std::string text) {
    RaiseIn(state, ErrorStores::kGlobal, number, std::move(text));
}

void RaiseNotSupported(State& state, const char* function) {
    RaiseGlobal(state, DORVEX_E_NOT_SUPPORTED, std::string(function) + " is not supported by this runtime");
}

Session* RequireSession(State& state) {
    if (!state.session) {
        RaiseGlobal(state, DORVEX_E_NOT_CONSTRUCTED, "the runtime is not constructed");
        return nullptr;
    }
    return &*state.session;
}

Communication* RequireCommunication(State& state) {
    if (!state.communication) {
        RaiseGlobal(state, DORVEX_E_COM_NOT_CONSTRUCTED, "the communication is not constructed");
        return nullptr;
    }
    return &*state.communication;
}

Channel* RequireChannel(State& state, DorvexHandle channel) {
    return RequireIn(state, &Communication::channels, channel, "open channel");
}

Card* RequireCard(State& state, DorvexHandle card) {
    if (state.communication) {
        for (Card& c : state.communication->cards) {
            if (c.handle == card) return &c;
        }
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no interface card " + std::to_string(card));
    return nullptr;
}

EcuEntry* RequireEcu(State& state, DorvexHandle ecu) {
    if (state.session) {
        auto it = state.session->ecuHandles.find(ecu);
        if (it != state.session->ecuHandles.end()) return &state.session->ecus.at(it->second);
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, "no ECU description " + std::to_string(ecu));
    return nullptr;
}

bool RequireArgument(State& state, const void* argument, const char* name) {
    if (argument) return true;
    RaiseGlobal(state, DORVEX_E_ARGUMENT, std::string("no ") + name + " given");
    return false;
}

void RaiseChannel(State& state, const Channel& channel, std::uint16_t number, std::string text) {
    RaiseIn(state, channel.errors, number, std::move(text));
}

const EcuDescription& EcuOf(State& state, const Channel& channel) {
    return state.session->ecus.at(channel.ecuKey).description;
}

EcuState& EcuStateOf(State& state, const Channel& channel) { return state.ecuStates[channel.ecuKey]; }

bool RequireEcuAnswers(State& state, Channel& channel) {
    const EcuDescription& ecu = EcuOf(state, channel);
    if (ecu.present && !state.communication->cards.empty() &&
        state.communication->cards.front().ignition.Peek(GetTickCount())) {
        return true;
    }
    RaiseChannel(state, channel, DORVEX_E_NO_ANSWER, "the ECU " + ecu.name + " does not answer");
    return false;
}

bool RequireInitialised(State& state, Channel& channel) {
    if (channel.initialised) return true;
    RaiseChannel(state, channel, DORVEX_E_NOT_INITIALISED, "the channel is not initialised");
    return false;
}

bool RequireAnswering(State& state, Channel& channel) {
    return RequireInitialised(state, channel) && RequireEcuAnswers(state, channel);
}

Answer AskEcu(State& state, const Channel& channel, const Bytes& request) {
    const EcuDescription& ecu = EcuOf(state, channel);
    EcuState& kept = EcuStateOf(state, channel);
    if (kept.received.size() >= EcuState::kReceivedKept) kept.received.pop_front();
    kept.received.push_back(request);
    bool keptChanged = false;
    Answer answer = Respond(ecu, kept, request, &keptChanged);
    if (Call* call = Call::Current()) {
        state.log.AddMessage(call->Sequence(), "sent " + TraceBytes(request));
        for (const MessageDescription& message : answer) state.log.AddMessage(call->Sequence(), "received " + TraceBytes(message.data));
    }
    if (keptChanged) KeepEcuState(state, channel);
    return answer;
}

void KeepEcuState(State& state, const Channel& channel) {
    const EcuDescription& ecu = EcuOf(state, channel);
    std::string failure;
    if (!ecu.stateFile.empty() && !WriteStateFile(ecu.stateFile, EcuStateOf(state, channel).kept, &failure)) {
        RaiseGlobal(state, DORVEX_E_STATE_FILE, failure);
    }
}

}  // namespace dorvex
