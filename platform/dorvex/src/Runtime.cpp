#include "Runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Args.h"
#include "Call.h"
#include "EcuResponder.h"
#include "EcuStateFile.h"
#include "win32/Clock.h"

namespace dorvex {
namespace {

// How long the runtime waits for an answer before it takes the ECU for silent.
constexpr std::uint32_t kAnswerTimeoutMs = 1000;

bool IsResponsePending(const MessageDescription& message) {
    return message.data.size() == 3 && message.data[0] == 0x7F && message.data[2] == 0x78;
}

constexpr std::int32_t kLibraryVersion = 5020001;  // 5.20.1

// Tests of a whole program: KESTRIN_SIM_RECEIVED_LOG=<file> appends every request an ECU
// receives, one line "<ECU> <bytes as the trace shows them> @<size> #<call>", where <size> is the
// size in bytes that the file named by KESTRIN_SIM_RECEIVED_MARK (the job's log) had then (-1:
// none) and <call> the number of the call that took it from the caller (as CallsTaken counts), so
// that a test sees which requests reached the ECU, what the log held before each and in which call
// it left the caller.
void NoteReceivedForTests(const std::string& ecuName, const Bytes& request, unsigned long sentIn) {
    static const char* const file = std::getenv("KESTRIN_SIM_RECEIVED_LOG");
    static const char* const mark = std::getenv("KESTRIN_SIM_RECEIVED_MARK");
    if (file == nullptr || *file == 0) return;
    struct stat marked {};
    const long long size = mark != nullptr && ::stat(mark, &marked) == 0 ? static_cast<long long>(marked.st_size) : -1;
    if (sentIn == 0) sentIn = Call::Current() ? Call::Current()->Taken() : CallsTaken();
    const std::string line = ecuName + " " + TraceBytes(request) + " @" + std::to_string(size) + " #" + std::to_string(sentIn) + "\n";
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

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
    const std::uint32_t now = GetTickCount();
    if (!ecu.present || state.communication->cards.empty() || !state.communication->cards.front().ignition.Peek(now)) {
        RaiseChannel(state, channel, DORVEX_E_NO_ANSWER, "the ECU " + ecu.name + " does not answer");
        return false;
    }
    // An ignition cycle since the ECU last looked has switched it off: it starts again in its
    // default session, locked, and reboots from when the ignition came on.
    const Card& card = state.communication->cards.front();
    EcuState& kept = EcuStateOf(state, channel);
    if (kept.ignitionCard != card.handle) {
        kept.ignitionCard = card.handle;
        kept.ignitionCycles = card.ignition.Cycles();
    } else if (kept.ignitionCycles != card.ignition.Cycles()) {
        kept.ignitionCycles = card.ignition.Cycles();
        kept.DropSession();
        kept.rebootStart = card.ignition.OnSince();
    }
    if (kept.rebootStart && now - *kept.rebootStart < ecu.diag.rebootMs) {
        // A real runtime learns of the silence only when its answer time-out has passed.
        RaiseChannel(state, channel, DORVEX_E_NO_ANSWER, "the ECU " + ecu.name + " does not answer (it is starting)");
        if (Call* call = Call::Current()) call->WaitOutsideLock(kAnswerTimeoutMs);
        return false;
    }
    return true;
}

bool RequireInitialised(State& state, Channel& channel) {
    if (channel.initialised) return true;
    RaiseChannel(state, channel, DORVEX_E_NOT_INITIALISED, "the channel is not initialised");
    return false;
}

bool RequireAnswering(State& state, Channel& channel) {
    return RequireInitialised(state, channel) && RequireEcuAnswers(state, channel);
}

Answer AskEcu(State& state, const Channel& channel, const Bytes& request, unsigned long sentIn) {
    const EcuDescription& ecu = EcuOf(state, channel);
    EcuState& kept = EcuStateOf(state, channel);
    if (kept.received.size() >= EcuState::kReceivedKept) kept.received.pop_front();
    kept.received.push_back(request);
    NoteReceivedForTests(ecu.name, request, sentIn);
    bool keptChanged = false;
    Answer answer = Respond(ecu, kept, request, &keptChanged);
    Call* call = Call::Current();
    if (call) {
        state.log.AddMessage(call->Sequence(), "sent " + TraceBytes(request));
        for (const MessageDescription& message : answer) state.log.AddMessage(call->Sequence(), "received " + TraceBytes(message.data));
    }
    // The transport takes the response-pending messages, waiting after each for the next
    // message; the caller sees only the final answer.
    std::size_t pending = 0;
    while (pending < answer.size() && IsResponsePending(answer[pending])) ++pending;
    if (pending > 0) {
        if (call) for (std::size_t i = 0; i < pending; ++i) call->WaitOutsideLock(ecu.diag.pendingMs);
        answer.erase(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(pending));
    }
    // A positive answer to a reset (UDS and KWP2000 alike) restarts the ECU.
    if (!answer.empty() && !answer.back().data.empty() && answer.back().data.front() == 0x51) {
        const Bytes& reset = answer.back().data;
        kept.rebootStart = GetTickCount();
        ++kept.resets;
        kept.resetType = reset.size() > 1 ? reset[1] : 0;
    }
    if (keptChanged) KeepEcuState(state, channel);
    return answer;
}

void KeepEcuState(State& state, const Channel& channel) {
    const EcuDescription& ecu = EcuOf(state, channel);
    if (ecu.stateFile.empty()) return;
    EcuState& ecuState = EcuStateOf(state, channel);
    std::string failure;
    if (!WriteStateFile(ecu.stateFile, ecuState.keptAsFiled, ecuState.kept, &failure)) {
        // What was not filed stays a change for the next write.
        RaiseGlobal(state, DORVEX_E_STATE_FILE, failure);
        return;
    }
    ecuState.keptAsFiled = ecuState.kept;
}

}  // namespace dorvex
