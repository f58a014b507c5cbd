#include "runtime/ErrorState.h"

namespace {
// The runtime only ever stores "the global error" in this variable, so one per thread
// means the same to the runtime and keeps threads from writing one variable at once.
thread_local DorvexErrorHandle t_hGlobalError = 0;
// Written and read only under DorvexErrorLock.
DorvexErrorHandle g_hCurrentError = 0;
}  // namespace

DorvexErrorHandle* GlobalErrorHandle() { return &t_hGlobalError; }
DorvexErrorHandle* CurrentErrorHandle() { return &g_hCurrentError; }

std::recursive_mutex& DorvexErrorLock() {
    static std::recursive_mutex lock;
    return lock;
}
