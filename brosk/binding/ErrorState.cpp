#include "brosk/binding/ErrorState.h"

namespace {
// The runtime only ever stores "the global error" in this variable, so one per thread
// means the same to the runtime and keeps threads from writing one variable at once.
thread_local DorvexErrorHandle t_hGlobalError = 0;
// Set by the channel and varcoding error readers and read by the next steps of the same
// reading, on the reading thread.
thread_local DorvexErrorHandle t_hCurrentError = 0;
}  // namespace

DorvexErrorHandle* GlobalErrorHandle() { return &t_hGlobalError; }
DorvexErrorHandle* CurrentErrorHandle() { return &t_hCurrentError; }

std::recursive_mutex& DorvexErrorLock() {
    static std::recursive_mutex lock;
    return lock;
}
