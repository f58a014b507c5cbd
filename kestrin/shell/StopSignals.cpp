#include "kestrin/shell/StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "win32/Stop.h"

namespace {

std::atomic<CJobState*> g_stopState{nullptr};
static_assert(std::atomic<CJobState*>::is_always_lock_free, "the handler reads it");

// Async-signal-safe: lock-free atomic operations and a write to a descriptor, nothing else.
// The platform's stop ends every wait of the job (a pause, the unpacker, the back-end, the
// operator's question), and no question but the end's OK opens after it.
extern "C" void AskStop(int signal) {
    if (CJobState* state = g_stopState.load()) state->AskStop();
    win32::RaiseStop(signal);
}

// The signals whose default action does not end the process (it ignores them, stops or
// continues it) and the two that cannot be caught.
bool EndsNothingOrUncatchable(int signal) {
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return true;
    default: return false;
    }
}

// A synchronous fault (or abort()) means that the process itself went wrong at the instruction
// that raised it: a handler that returns would meet the same fault again, and the job's state
// can no longer be trusted to write reports. Its default (a core dump) stays, and so does what
// a sanitizer hooks there.
bool SynchronousFault(int signal) {
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS: return true;
    default: return false;
    }
}

// A signal that the starter ignored (SIGHUP under nohup, SIGINT for a job started in the
// background) stays ignored: the job was detached from it on purpose. Read once, before any
// handler of this process is installed.
bool IgnoredAtStart(int signal) {
    static const struct Ignored {
        bool of[NSIG] = {};
        Ignored() {
            for (int each = 1; each < NSIG; ++each) {
                struct sigaction now {};
                of[each] = sigaction(each, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
            }
        }
    } ignored;
    return signal > 0 && signal < NSIG && ignored.of[signal];
}

}  // namespace

CString StopSignalName() {
    const int signal = win32::StopSignal();
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        if (signal == SIGRTMIN) return L"SIGRTMIN";
        return FormatText(L"SIGRTMIN+%d", signal - SIGRTMIN);
    }
    // The C library names it by its synonym SIGPOLL; the shell's kill -l by this name.
    if (signal == SIGIO) return L"SIGIO";
    const char* name = signal > 0 ? sigabbrev_np(signal) : nullptr;
    if (name == nullptr) return signal > 0 ? FormatText(L"Signal %d", signal) : CString();
    CString wide(L"SIG");
    for (const char* at = name; *at; ++at) wide += static_cast<wchar_t>(*at);
    return wide;
}

bool IsStopSignal(int signal) {
    if (signal < 1 || signal > SIGRTMAX || signal >= NSIG) return false;
    // The real-time signals below SIGRTMIN belong to the C library's threads.
    if (signal > SIGSYS && signal < SIGRTMIN) return false;
    if (signal == SIGPIPE || signal == SIGXFSZ) return false;
    return !EndsNothingOrUncatchable(signal) && !SynchronousFault(signal);
}

void IgnoreWriteFailureSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file grown past the size limit fails its write (EFBIG), which the writer handles as
    // any failed write, in place of ending the process.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void WatchStopSignals(CJobState& state) {
    g_stopState.store(&state);
    IgnoredAtStart(SIGHUP);
    // A new job: its waits and questions are no longer stopped.
    win32::ClearStop();
    IgnoreWriteFailureSignals();

    struct sigaction stop {};
    stop.sa_handler = AskStop;
    sigemptyset(&stop.sa_mask);
    // Reads and writes that the signal meets go on; every wait looks at the stop itself.
    stop.sa_flags = SA_RESTART;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (IsStopSignal(signal) && !IgnoredAtStart(signal)) sigaction(signal, &stop, nullptr);
    }
}
