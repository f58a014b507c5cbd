// The test program's own send() and shutdown(): they stand before the C library's, so the
// client's calls meet them; each passes the call on unless this thread asked for a refusal.
#include "SocketRefusal.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace {

thread_local bool g_refuseSend = false;
thread_local bool g_refuseShutdown = false;

template <typename Function>
Function System(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace socketrefusal {

void RefuseNext(Call call) { (call == Call::Send ? g_refuseSend : g_refuseShutdown) = true; }

void Clear() {
    g_refuseSend = false;
    g_refuseShutdown = false;
}

}  // namespace socketrefusal

extern "C" ssize_t send(int fd, const void* bytes, size_t count, int flags) {
    static const auto system = System<ssize_t (*)(int, const void*, size_t, int)>("send");
    if (std::exchange(g_refuseSend, false)) {
        errno = ECONNRESET;
        return -1;
    }
    return system(fd, bytes, count, flags);
}

extern "C" int shutdown(int fd, int how) noexcept {
    static const auto system = System<int (*)(int, int)>("shutdown");
    if (std::exchange(g_refuseShutdown, false)) {
        errno = ENOTCONN;
        return -1;
    }
    return system(fd, how);
}
