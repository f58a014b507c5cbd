#include "kestrin/shell/StopSignals.h"

#include <atomic>
#include <csignal>

#include "afx/Operator.h"

namespace {

std::atomic<CJobState*> g_stopState{nullptr};
static_assert(std::atomic<CJobState*>::is_always_lock_free, "the handler reads it");

// Async-signal-safe: lock-free atomic operations and a write to a pipe, nothing else.
extern "C" void AskStop(int) {
    if (CJobState* state = g_stopState.load()) state->AskStop();
    // A question at the terminal does not hold up the job's end, and none opens after it.
    InterruptOperatorQuestion();
}

// Every signal whose default ends the process and that a program can catch: each of them
// would otherwise end the job halfway, without its reports and with its data left behind.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// A signal that the starter ignored (SIGHUP under nohup, SIGINT for a job started in the
// background) stays ignored: the job was detached from it on purpose.
bool IgnoredAtStart(int signal) {
    static const struct Ignored {
        bool of[NSIG] = {};
        Ignored() {
            for (const int each : kStopSignals) {
                struct sigaction now {};
                of[each] = sigaction(each, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
            }
        }
    } ignored;
    return ignored.of[signal];
}

}  // namespace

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
    // Read before any handler of this process is installed.
    for (const int signal : kStopSignals) IgnoredAtStart(signal);
    ResumeOperatorQuestions();
    IgnoreWriteFailureSignals();

    struct sigaction stop {};
    stop.sa_handler = AskStop;
    sigemptyset(&stop.sa_mask);
    // Waits and reads that the signal meets go on; the job looks at its state itself.
    stop.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        if (!IgnoredAtStart(signal)) sigaction(signal, &stop, nullptr);
    }
}
