#pragma once
// The one simulated runtime of the process. Every access to its state goes through
// With(), which holds the runtime's mutex for the time of the function given to it;
// nothing that calls back into the caller may run inside it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "State.h"

namespace dorvex {

class Runtime {
public:
    static Runtime& Instance();

    template <class Work>
    decltype(auto) With(Work&& work) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return work(*m_state);
    }

    void Reset();

private:
    Runtime();

    std::mutex m_mutex;
    Allocations m_allocations;
    Allocations m_idBlocks;
    Allocations m_frameLists;
    TextPool m_texts;
    std::unique_ptr<State> m_state;
};

template <class Work>
decltype(auto) WithState(Work&& work) {
    return Runtime::Instance().With(std::forward<Work>(work));
}

// Error raising, with the runtime's mutex held. The running call learns of the
// error for its debug output.
void RaiseIn(State& state, DorvexErrorHandle store, std::uint16_t number, std::string text);
void RaiseGlobal(State& state, std::uint16_t number, std::string text);
void RaiseNotSupported(State& state, const char* function);

// Lookups that raise the global error when the object is missing.
Session* RequireSession(State& state);
Communication* RequireCommunication(State& state);
// The object of a handle in one of the communication's tables; else the global error
// "no <what> <handle>".
template <class T>
T* RequireIn(State& state, std::map<DorvexHandle, T> Communication::*table, DorvexHandle handle, const char* what) {
    if (state.communication) {
        auto& objects = *state.communication.*table;
        auto it = objects.find(handle);
        if (it != objects.end()) return &it->second;
    }
    RaiseGlobal(state, DORVEX_E_INVALID_HANDLE, std::string("no ") + what + " " + std::to_string(handle));
    return nullptr;
}
Channel* RequireChannel(State& state, DorvexHandle channel);
Card* RequireCard(State& state, DorvexHandle card);
EcuEntry* RequireEcu(State& state, DorvexHandle ecu);
bool RequireArgument(State& state, const void* argument, const char* name);
void RaiseChannel(State& state, const Channel& channel, std::uint16_t number, std::string text);

// The ECU of an open channel.
const EcuDescription& EcuOf(State& state, const Channel& channel);
EcuState& EcuStateOf(State& state, const Channel& channel);
// The ECU answers, while it is present and the ignition of the interface is on; else the channel's error.
bool RequireEcuAnswers(State& state, Channel& channel);
// The channel is initialised; else the channel's error.
bool RequireInitialised(State& state, Channel& channel);
// The channel is initialised and its ECU answers; else the channel's error.
bool RequireAnswering(State& state, Channel& channel);
// The answer of the channel's ECU to a request. What the request changes of what the
// ECU keeps goes to its state file, when it has one; a failure raises the global error.
// sentIn: the runtime call that took the request from the caller, where it is not this one
// (a request sent in one call and answered in a later one).
Answer AskEcu(State& state, const Channel& channel, const Bytes& request, unsigned long sentIn = 0);
// What the channel's ECU keeps goes to its state file, when it has one; a failure raises the global error.
void KeepEcuState(State& state, const Channel& channel);

}  // namespace dorvex
