#include "kestrin/shell/StopSignals.h"

#include <atomic>
#include <csignal>

#include "afx/Operator.h"

namespace {

std::atomic<CJobState*> g_stopState{nullptr};
static_assert(std::atomic<CJobState*>::is_always_lock_free, "the handler reads it");

// Async-signal-safe: lock-free atomic operations and nothing else.
extern "C" void AskStop(int) {
    if (CJobState* state = g_stopState.load()) state->AskStop();
    // A question at the terminal does not hold up the job's end.
    InterruptOperatorQuestion();
}

}  // namespace

void WatchStopSignals(CJobState& state) {
    g_stopState.store(&state);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction stop {};
    stop.sa_handler = AskStop;
    sigemptyset(&stop.sa_mask);
    // Waits and reads that the signal meets go on; the job looks at its state itself.
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
}
