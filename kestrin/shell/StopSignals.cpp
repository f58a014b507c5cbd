#include "kestrin/shell/StopSignals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "win32/Stop.h"

namespace {

std::atomic<CJobState*> g_stopState{nullptr};
static_assert(std::atomic<CJobState*>::is_always_lock_free, "the handler reads it");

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

// The signals the processor raises at the instruction that failed, and abort()'s. Raised so,
// the process itself went wrong: a handler that returned would meet the same fault again, and
// the job's state can no longer be trusted to write reports. Sent by another process with
// kill(2), they are a stop like any other.
bool FaultSignal(int signal) {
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

// The first stop asked before a job watched the signals; 0 while there is none.
std::atomic<int> g_stopBeforeJob{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler writes it");

// What a fault signal met before this process's handler: the default, or the handler a
// sanitizer installed. Written before the handler is installed, read by it.
struct sigaction g_faultActionBefore[NSIG];

// Whether another process sent the signal: by kill(2), sigqueue(3) or tgkill(2). A signal the
// kernel made (si_code > 0) or that this process raised (raise, abort) is none.
bool SentByAnotherProcess(const siginfo_t* info) {
    if (info == nullptr) return false;
    const int code = info->si_code;
    return (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) && info->si_pid != getpid();
}

// Async-signal-safe: lock-free atomic operations, a write to a descriptor, sigaction and a
// system call, nothing else. The platform's stop ends every wait of the job (a pause, the
// unpacker, the back-end, the operator's question), and no question but the end's OK opens
// after it.
extern "C" void AskStop(int signal, siginfo_t* info, void* /*context*/) {
    if (FaultSignal(signal) && !SentByAnotherProcess(info)) {
        // A fault or an abort: the action before takes it as if this handler had never been
        // there. The same signal, with the same details, is queued again to this thread; it
        // is held back while the handler runs and delivered as it returns, at the instruction
        // that failed, so the core dump or the sanitizer's report shows the fault itself.
        const int saved = errno;
        sigaction(signal, &g_faultActionBefore[signal], nullptr);
        syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), signal, info);
        errno = saved;
        return;
    }
    CJobState* const state = g_stopState.load();
    if (state == nullptr) {
        // No job yet (its libraries are still being set up, the platform's stop among them):
        // kept for the job, which takes it as its first act.
        int none = 0;
        g_stopBeforeJob.compare_exchange_strong(none, signal);
        return;
    }
    state->AskStop();
    win32::RaiseStop(signal);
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

CString StopSignalName() { return SignalName(win32::StopSignal()); }

CString SignalName(int signal) {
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
    return !EndsNothingOrUncatchable(signal);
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

namespace {

// Installs AskStop for every stop signal that the starter did not ignore. Async-signal-safe.
void InstallStopHandlers() {
    struct sigaction stop {};
    stop.sa_sigaction = AskStop;
    sigemptyset(&stop.sa_mask);
    // Reads and writes that the signal meets go on; every wait looks at the stop itself. A
    // fault of the stack runs the handler on the stack a sanitizer keeps for it, if any.
    stop.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (!IsStopSignal(signal) || IgnoredAtStart(signal)) continue;
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) != 0) continue;
        // A later call finds this handler in place; the action before it stays the one kept.
        if (FaultSignal(signal) && !((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction == AskStop)) {
            g_faultActionBefore[signal] = before;
        }
        sigaction(signal, &stop, nullptr);
    }
}

}  // namespace

void WatchStopSignalsFromStart() {
    IgnoreWriteFailureSignals();
    InstallStopHandlers();
}

void WatchStopSignals(CJobState& state) {
    // A stop asked from here until the job's state is named is kept for this job.
    g_stopState.store(nullptr);
    IgnoredAtStart(SIGHUP);
    // A new job: its waits and questions are no longer stopped.
    win32::ClearStop();
    IgnoreWriteFailureSignals();
    InstallStopHandlers();
    g_stopState.store(&state);
    // One asked before the job was there (while the program's libraries were set up) stops it now.
    if (const int before = g_stopBeforeJob.exchange(0); before != 0) {
        state.AskStop();
        win32::RaiseStop(before);
    }
}
