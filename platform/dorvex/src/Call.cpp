/*
 * Tracks one exported call from entry to result. The constructor aborts on a name missing from the
 * runtime's list, counts the call (and may raise a test signal), opens its trace entry under the
 * lock and lets an armed fault take it. Finish then runs the deferred waits, closes the trace
 * entry with the result and passes error lines and the call line to the debug callbacks by level.
 * Fault exceptions and the fatal callback run with the lock released, so they can throw through
 * the caller or call back into the runtime. The thread-local pointer names the running call so
 * that code deeper in the call can reach it.
 */
#include "Call.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <optional>
#include <vector>

#include "FunctionNames.h"
#include "Runtime.h"
#include "win32/Clock.h"
#include "win32/StructuredException.h"

namespace dorvex {
namespace {

// Set and restored by CurrentGuard, so a call made from inside another call on the same thread
// sees itself as current, and the outer call becomes current again when the inner one ends, even
// if the inner one throws.
thread_local Call* t_current = nullptr;

std::atomic<unsigned long> g_callsTaken{0};

// Tests of a whole program: KESTRIN_SIM_SIGNAL_AT=<n>:<signal>[,<n>:<signal>...] raises each
// signal in the process as the runtime takes its n-th call (counted over all functions and
// threads), as an operator's Ctrl-C or a system's stop would arrive while the call is in flight
// (SIGSTOP holds the process there until its starter continues it).
unsigned long RaiseSignalAtCall() {
    // The variable is read and parsed once, on the first call; changes to the environment after
    // that have no effect.
    static const std::vector<std::pair<unsigned long, int>> at = [] {
        std::vector<std::pair<unsigned long, int>> points;
        const char* setting = std::getenv("KESTRIN_SIM_SIGNAL_AT");
        while (setting != nullptr && *setting != '\0') {
            char* end = nullptr;
            const unsigned long call = std::strtoul(setting, &end, 10);
            // A missing call number or a missing colon ends the parsing, and the pairs already
            // read stay in force.
            if (end == setting || *end != ':') break;
            const int signal = static_cast<int>(std::strtol(end + 1, &end, 10));
            points.emplace_back(call, signal);
            // Only a comma continues the list, so with the calls 3 and 5 listed, "3:x,5:y" arms
            // both calls while a semicolon after the first pair ends the list at call 3.
            setting = *end == ',' ? end + 1 : nullptr;
        }
        return points;
    }();
    // fetch_add returns the earlier count, so the first call of the process is number 1. A listed
    // number of 0 therefore never matches, and the check below skips it.
    const unsigned long call = g_callsTaken.fetch_add(1) + 1;
    for (const auto& [number, signal] : at) {
        if (number != 0 && call == number) std::raise(signal);
    }
    return call;
}

__attribute__((format(printf, 2, 3))) void Emit(DorvexDebugCallback callback, const char* format, ...) {
    va_list args;
    va_start(args, format);
    callback(format, args);
    va_end(args);
}

__attribute__((format(printf, 3, 4))) void EmitChannel(DorvexChannelDebugCallback callback, std::int32_t channel,
                                                       const char* format, ...) {
    va_list args;
    va_start(args, format);
    callback(channel, format, args);
    va_end(args);
}

// Picks the error store for a fault. A global fault, or a runtime with no communication, always
// uses the global store. A varcoding fault on a known varcoding uses that varcoding's store. A
// channel fault uses the store of the context's channel, or of the varcoding's channel when the
// context names none. An unknown channel falls back to the global store.
DorvexErrorHandle StoreOf(State& state, const CallContext& context, sim::FaultKind kind) {
    if (!state.communication) return ErrorStores::kGlobal;
    DorvexHandle channel = context.channel;
    auto varcoding = state.communication->varcodings.find(context.varcoding);
    if (varcoding != state.communication->varcodings.end()) {
        if (kind == sim::FaultKind::VarcodingError) return varcoding->second.errors;
        if (channel == 0) channel = varcoding->second.channel;
    }
    if (kind == sim::FaultKind::VarcodingError || kind == sim::FaultKind::ChannelError) {
        auto it = state.communication->channels.find(channel);
        if (it != state.communication->channels.end()) return it->second.errors;
    }
    return ErrorStores::kGlobal;
}

}  // namespace

unsigned long CallsTaken() { return g_callsTaken.load(); }

Call::CurrentGuard::CurrentGuard(Call* call) : previous(t_current) { t_current = call; }

Call::CurrentGuard::~CurrentGuard() { t_current = previous; }

Call* Call::Current() { return t_current; }

Call::Call(std::string_view function, std::string arguments, CallContext context)
    : m_function(function), m_arguments(std::move(arguments)), m_context(context), m_current(this) {
    // Checked before anything is counted or traced, so an unlisted name stops the process without
    // a trace entry.
    if (!IsRuntimeFunctionName(function)) {
        std::fprintf(stderr, "Zentel: %s is missing from the runtime's function names\n", m_function.c_str());
        std::abort();
    }
    // The signal is raised before the fault check and while no lock is held, so a handler may call
    // into the runtime.
    m_taken = RaiseSignalAtCall();
    ApplyFault();
}

Call::~Call() = default;

void Call::ApplyFault() {
    std::optional<sim::Fault> fault;
    DorvexFatalErrorCallback fatal = nullptr;
    WithState([&](State& state) {
        // Counting before taking the fault makes number this function's own call number, from 1,
        // which is what faults.Take matches.
        const unsigned number = state.log.Count(m_function);
        m_sequence = state.log.Open(m_function, m_arguments);
        fault = state.faults.Take(m_function, number);
        if (!fault) return;
        m_intercepted = true;
        switch (fault->kind) {
        case sim::FaultKind::GlobalError:
        case sim::FaultKind::ChannelError:
        case sim::FaultKind::VarcodingError: {
            const DorvexErrorHandle store = StoreOf(state, m_context, fault->kind);
            m_note = std::string("fault: ") + (store == ErrorStores::kGlobal ? "global" : "store " + std::to_string(store)) +
                     " error " + std::to_string(fault->number);
            RaiseIn(state, store, fault->number, fault->text);
            break;
        }
        case sim::FaultKind::Nothing:
            m_note = "fault: nothing";
            break;
        case sim::FaultKind::Fatal:
            m_note = "fault: fatal";
            fatal = state.fatal;
            break;
        case sim::FaultKind::AccessViolation:
            m_note = "fault: access violation";
            break;
        case sim::FaultKind::OutOfMemory:
            m_note = "fault: out of memory";
            break;
        }
        // The note is written now because a throwing fault never reaches Complete. A call that
        // does complete overwrites it with "note -> result".
        state.log.Close(m_sequence, m_note);
    });
    // No lock is held here either: the exception leaves the call as the system's would.
    if (fault && fault->kind == sim::FaultKind::AccessViolation) throw win32::StructuredException{EXCEPTION_ACCESS_VIOLATION};
    // Thrown from the constructor after the lock is released, so CurrentGuard restores the
    // thread's running call and the trace keeps only the note.
    if (fault && fault->kind == sim::FaultKind::OutOfMemory) throw std::bad_alloc();
    if (!fault || fault->kind != sim::FaultKind::Fatal) return;
    // No lock is held here: the callback may throw through this call or call the runtime.
    if (fatal) fatal(fault->first, fault->second, fault->text.c_str(), fault->file.c_str(), fault->line);
    // Reached only when the callback returns. A callback that throws leaves the fatal error
    // unraised.
    WithState([&](State& state) { RaiseGlobal(state, DORVEX_E_FATAL, fault->text); });
}

// Collects the error for the debug output at Complete. A global error is also written into the
// caller's error handle as the global store.
void Call::NoteError(bool global, std::uint16_t number, const std::string& text) {
    m_errors.push_back("error " + std::to_string(number) + ": " + text);
    if (global && m_context.errorHandle) *m_context.errorHandle = ErrorStores::kGlobal;
}

void Call::Complete(const std::string& result) {
    // The ECU's time for a request already sent: a stop lets it finish.
    for (std::uint32_t ms : m_waits) win32::SleepWhole(ms);
    // For example, a "nothing" fault that finishes with 0 is traced as "fault: nothing -> 0".
    const std::string text = m_note.empty() ? result : m_note + " -> " + result;
    const DebugSettings debug = WithState([&](State& state) {
        state.log.Close(m_sequence, text);
        return state.debug;
    });
    // The waits have run and the trace entry is closed before this point, so turning debug off
    // changes only the callback output.
    if (!debug.on) return;
    const std::string line = m_function + "(" + m_arguments + ")" + (text.empty() ? "" : " = " + text);
    const bool onChannel = m_context.channel != 0;
    // A call made on a channel uses the channel level and the channel callbacks; any other call
    // uses the global ones.
    const std::int32_t level = onChannel ? debug.channelLevel : debug.level;
    const auto channel = static_cast<std::int32_t>(m_context.channel);
    // Level 1 emits only the error lines, and level 2 or higher also emits the
    // "function(arguments) = result" line.
    if (level >= 1) {
        for (const std::string& error : m_errors) {
            if (onChannel && debug.channelError) EmitChannel(debug.channelError, channel, "%s", error.c_str());
            else if (!onChannel && debug.error) Emit(debug.error, "%s", error.c_str());
        }
    }
    if (level >= 2) {
        if (onChannel && debug.channelInfo) EmitChannel(debug.channelInfo, channel, "%s", line.c_str());
        else if (!onChannel && debug.info) Emit(debug.info, "%s", line.c_str());
    }
}

}  // namespace dorvex
