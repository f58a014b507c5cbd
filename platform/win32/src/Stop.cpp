#include "win32/Stop.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <cstdint>

#include "win32/WakePipe.h"

namespace win32 {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler raises the stop");
// 0: not raised; -1: raised by no signal; else the signal.
std::atomic<int> g_raisedBy{0};

// The descriptor every wait polls: an eventfd whose count is left standing, so that it reads
// as ready for every wait after the stop. Made when the library is loaded, before any handler
// can run.
struct StopEvent {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    void Signal() const {
        if (fd < 0) return;
        const std::uint64_t one = 1;
        // A count at its limit is ready already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
    void Drain() const {
        std::uint64_t count = 0;
        if (fd >= 0) [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
    }
};
const StopEvent g_event;

static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler counts the raises");
std::atomic<unsigned> g_raises{0};

// The first failure of the surroundings since the last clear: its cause (0: none) and, for a
// read, the file. The name is written once, by the one that set the cause.
std::atomic<int> g_failedWait{0};
std::mutex g_failedWhatLock;
std::string g_failedWhat;
bool g_failedWrite = false;

// Every raise also writes a byte here, for a wait that began after an earlier raise and so
// cannot use the event, which stays ready.
const WakePipe g_raisePipe;

// Without the descriptor (none was left when the library was loaded), a wait looks at the
// flag in short slices instead.
constexpr int kSliceMs = 50;

int Left(std::chrono::steady_clock::time_point deadline) {
    // Rounded up: a wait never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

}  // namespace

void RaiseStop(int signal) {
    const int saved = errno;
    int none = 0;
    g_raisedBy.compare_exchange_strong(none, signal > 0 ? signal : -1);
    g_raises.fetch_add(1);
    g_event.Signal();
    g_raisePipe.Signal();
    errno = saved;
}

bool StopRaised() { return g_raisedBy.load() != 0; }

unsigned StopRaises() { return g_raises.load(); }

int StopSignal() { return std::max(g_raisedBy.load(), 0); }

void FailWait(int error) { FailRead(error, {}); }

bool IsSurroundingsCause(int error) {
    switch (error) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ECANCELED: return false;
    default: return true;
    }
}

namespace {

void FailSurroundings(int error, const std::string& what, bool write) {
    int none = 0;
    if (g_failedWait.compare_exchange_strong(none, error != 0 ? error : EIO)) {
        std::lock_guard lock(g_failedWhatLock);
        g_failedWhat = what;
        g_failedWrite = write;
    }
    RaiseStop(0);
}

}  // namespace

void FailRead(int error, const std::string& what) { FailSurroundings(error, what, false); }

void FailWrite(int error, const std::string& what) { FailSurroundings(error, what, true); }

int SurroundingsFailureCause() { return g_failedWait.load(); }

std::string SurroundingsFailureWhat() {
    std::lock_guard lock(g_failedWhatLock);
    return g_failedWhat;
}

bool SurroundingsFailureWasWrite() {
    std::lock_guard lock(g_failedWhatLock);
    return g_failedWrite;
}

void ClearStop() {
    {
        std::lock_guard lock(g_failedWhatLock);
        g_failedWhat.clear();
        g_failedWrite = false;
    }
    g_failedWait.store(0);
    g_raisedBy.store(0);
    g_raises.store(0);
    g_event.Drain();
    g_raisePipe.Drain();
    // A stop raised while the lines above ran keeps its descriptor ready.
    if (StopRaised()) g_event.Signal();
}

namespace {

// The one wait: the entries and a descriptor that the stop makes ready; `stopped` says whether
// the stop that counts has come.
template <typename Stopped>
int Poll(pollfd* entries, nfds_t count, int timeoutMs, int stopFd, Stopped stopped) {
    const bool limited = timeoutMs >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // No allocation: a wait is also what a job short of memory does on its way to its end.
    constexpr nfds_t kMostEntries = 7;
    if (count > kMostEntries) {
        errno = EINVAL;
        return -1;
    }
    pollfd all[kMostEntries + 1];
    std::copy_n(entries, count, all);
    all[count] = {stopFd, POLLIN, 0};
    for (;;) {
        if (stopped()) {
            errno = ECANCELED;
            return -1;
        }
        int wait = limited ? Left(deadline) : -1;
        if (stopFd < 0) wait = wait < 0 ? kSliceMs : std::min(wait, kSliceMs);
        const int ready = ::poll(all, count + 1, wait);
        if (ready < 0 && errno != EINTR) return -1;
        if (stopFd == g_raisePipe.ReadEnd() && ready > 0 && all[count].revents != 0) g_raisePipe.Drain();
        if (stopped()) {
            errno = ECANCELED;
            return -1;
        }
        // A byte of an earlier raise in the pipe is no readiness of the entries.
        const int own = ready - (ready > 0 && all[count].revents != 0 ? 1 : 0);
        if (own > 0) {
            std::copy_n(all, count, entries);
            return own;
        }
        if (limited && Left(deadline) == 0) {
            for (nfds_t i = 0; i < count; ++i) entries[i].revents = 0;
            return 0;
        }
    }
}

}  // namespace

int PollOrStop(pollfd* entries, nfds_t count, int timeoutMs) {
    return Poll(entries, count, timeoutMs, g_event.fd, [] { return StopRaised(); });
}

int PollOrNextStop(pollfd* entries, nfds_t count, int timeoutMs, unsigned raisesSeen) {
    return Poll(entries, count, timeoutMs, g_raisePipe.ReadEnd(), [raisesSeen] { return StopRaises() != raisesSeen; });
}

bool WaitForStop(std::chrono::milliseconds wait) {
    const int ms = static_cast<int>(std::clamp<long long>(wait.count(), 0, INT_MAX));
    const int result = PollOrStop(nullptr, 0, ms);
    // A wait that could not wait (no memory for the poll) is no wait that passed: the job
    // stops, and says why.
    if (result < 0 && !StopRaised()) FailWait(errno);
    return result < 0;
}

}  // namespace win32
