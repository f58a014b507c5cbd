#include "win32/Process.h"

#include <algorithm>
#include <climits>
#include <poll.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win32/CodePage.h"
#include "win32/HeldFolderPaths.h"
#include "win32/Stop.h"

extern char** environ;

namespace win32 {
namespace {

// What the child needs between fork and exec, made before the fork: only async-signal-safe
// calls follow it, as the caller runs threads.
struct ChildSetup {
    std::vector<char*> argv;
    const char* program = nullptr;  // the path that is run: argv[0], or relative to the folder
    int folder = -1;                // -1: the caller's
    int devNull = -1;
    int errorPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};   // the program's output and error, where the caller keeps them
    bool keepOutput = false;
    pid_t parent = 0;
    int lastFd = 65535;   // the highest descriptor the caller may hold

    ~ChildSetup() {
        for (int fd : {folder, devNull, errorPipe[0], errorPipe[1], outputPipe[0], outputPipe[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // 0, or the errno of the step that failed.
    int Prepare() {
        devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (devNull < 0) return errno;
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) return errno;
        if (keepOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0) return errno;
        // Above the standard three, which the child fills from devNull: a caller started with
        // one of them closed would otherwise hand the child its own pipe as its output.
        for (int* fd : {&devNull, &errorPipe[0], &errorPipe[1], &outputPipe[0], &outputPipe[1], &folder}) {
            if (*fd < 0) continue;
            if (const int error = AboveStandard(fd); error != 0) return error;
        }
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            lastFd = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1;
        }
        parent = ::getpid();
        return 0;
    }

    static int AboveStandard(int* fd) {
        if (*fd > 2) return 0;
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return errno;
        ::close(*fd);
        *fd = moved;
        return 0;
    }

    // Closes every descriptor from 3 on but the error pipe's.
    void CloseInherited() const {
        const unsigned keep = static_cast<unsigned>(errorPipe[1]);
        if (keep > 3 && ::syscall(SYS_close_range, 3U, keep - 1, 0U) != 0) CloseEach(3, static_cast<int>(keep) - 1);
        if (::syscall(SYS_close_range, keep + 1, ~0U, 0U) != 0) CloseEach(static_cast<int>(keep) + 1, lastFd);
    }

    // A kernel without close_range: one by one, up to the caller's limit.
    static void CloseEach(int first, int last) {
        for (int fd = first; fd <= last; ++fd) ::close(fd);
    }

    [[noreturn]] void Fail(int error) const {
        while (::write(errorPipe[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }

    // In the child: no terminal and no files of the caller (the log among them), default
    // signal handling, a session of its own (one process group that a time limit can end
    // whole), and an end together with its starter, also one killed: nothing it writes
    // comes after the starter's end.
    [[noreturn]] void Run() const {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(errno);
        // The starter may have ended before the line above: then nobody waits for this one.
        if (::getppid() != parent) ::_exit(127);
        for (int fd = 0; fd <= 2; ++fd) {
            if (::dup2(fd > 0 && outputPipe[1] >= 0 ? outputPipe[1] : devNull, fd) < 0) Fail(errno);
        }
        // Into the folder the caller holds, through its descriptor: another folder put at its
        // path is never the one the program runs in.
        if (folder >= 0 && ::fchdir(folder) != 0) Fail(errno);
        CloseInherited();
        if (::setsid() < 0) Fail(errno);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, argv.data(), environ);
        Fail(errno);
    }
};

// Starts the child; 0 with its id, or the errno of a failed start (the child's own failure
// to change folder or to run the program among them).
int Start(ChildSetup& setup, pid_t* child) {
    // No handler of the caller runs in the child before it has set its own to default.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0) setup.Run();
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) return forkError;
    ::close(setup.errorPipe[1]);
    setup.errorPipe[1] = -1;
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(setup.errorPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return error != 0 ? error : ECHILD;
    }
    *child = pid;
    return 0;
}

// Reaps the child that has ended. What the child started in its process group (it leads a
// session of its own) does not outlive it: the group is killed while the ended child is not
// yet reaped, so that its id cannot have passed to another group.
pid_t Reap(pid_t child, int* status) {
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-child, SIGKILL);
    pid_t waited = 0;
    do {
        waited = waitpid(child, status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// Whether the child has ended (and waits to be reaped); an error counts as ended, Reap tells it.
bool Ended(pid_t child) {
    siginfo_t ended{};
    const int polled = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
    return (polled < 0 && errno != EINTR) || (polled == 0 && ended.si_pid != 0);
}

// Waits for the child's end, at most the limit when one is given, and no longer than until the
// job's stop: a child still running then is killed with its process group (it leads a session
// of its own) and reaped. The end is seen through a descriptor of the child where the system
// gives one, else by looking in short slices.
// The program's words, kept to a bound: what a full disk makes an unpacker repeat for every
// file is read to its end, but not kept.
constexpr std::size_t kKeptOutput = 16 * 1024;

// Reads what the program wrote so far, without waiting; false once its output has ended.
bool ReadOutput(int fd, std::string* output) {
    char bytes[4096];
    for (;;) {
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got > 0) {
            output->append(bytes, std::min(static_cast<std::size_t>(got), kKeptOutput - std::min(kKeptOutput, output->size())));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && errno == EAGAIN;
    }
}

pid_t WaitForEnd(pid_t child, int* status, std::optional<std::chrono::milliseconds> limit, int outputFd,
                 ProcessResult* result) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
    const int childFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (Ended(child)) break;
        int wait = -1;
        if (limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                result->stopped = true;
                break;
            }
            wait = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        }
        if (childFd < 0) {
            wait = wait < 0 ? static_cast<int>(pause.count()) : std::min(wait, static_cast<int>(pause.count()));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        pollfd entries[2] = {{childFd, POLLIN, 0}, {outputFd, POLLIN, 0}};
        if (PollOrStop(entries, 2, wait) < 0 && errno == ECANCELED) {
            result->jobStopped = true;
            break;
        }
        if (outputFd >= 0 && entries[1].revents != 0 && !ReadOutput(outputFd, &result->output)) outputFd = -1;
    }
    if (childFd >= 0) ::close(childFd);
    if (result->stopped || result->jobStopped) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
    }
    const pid_t reaped = Reap(child, status);
    // Its whole group has ended: what stands in the pipe is all it wrote.
    if (outputFd >= 0) ReadOutput(outputFd, &result->output);
    return reaped;
}

// A child's end can be learned only while SIGCHLD is not ignored: a program started with it
// ignored (a starter may leave it so, and it stays so across exec) has its children reaped by
// the system, and their exit codes are lost. Its default does nothing else.
void KeepChildrenWaitable() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);
}

}  // namespace

ProcessResult RunHidden(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                        std::optional<std::chrono::milliseconds> timeLimit, bool keepOutput) {
    ProcessResult result;
    if (arguments.empty() || arguments.front().empty()) {
        result.error = ENOENT;
        return result;
    }
    std::vector<std::string> narrow;
    narrow.reserve(arguments.size());
    for (const auto& argument : arguments) narrow.push_back(WideToNativeName(argument));
    std::vector<char*> argv;
    argv.reserve(narrow.size() + 1);
    for (auto& argument : narrow) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::string nativeFolder = WideToNativeName(folder);
    while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
    ChildSetup setup;
    setup.keepOutput = keepOutput;
    setup.argv = std::move(argv);
    setup.program = setup.argv.front();
    // A program below the folder is run from there, by its path below it, so it is the one
    // in the folder the child changed into (and a script reads itself from there too).
    std::string below;
    if (!nativeFolder.empty() && narrow.front().size() > nativeFolder.size() + 1 &&
        narrow.front().compare(0, nativeFolder.size() + 1, nativeFolder + "/") == 0 &&
        narrow.front().find("/../", nativeFolder.size()) == std::string::npos) {
        below = "./" + narrow.front().substr(nativeFolder.size() + 1);
        setup.program = below.c_str();
    }
    if (!nativeFolder.empty()) {
        setup.folder = OpenHeldFolder(std::filesystem::path(nativeFolder));
        if (setup.folder < 0) {
            result.error = errno;
            return result;
        }
    }
    if (const int error = setup.Prepare(); error != 0) {
        result.error = error;
        return result;
    }
    KeepChildrenWaitable();
    pid_t child = 0;
    if (const int error = Start(setup, &child); error != 0) {
        result.error = error;
        return result;
    }
    result.started = true;
    if (setup.outputPipe[1] >= 0) {
        ::close(setup.outputPipe[1]);
        setup.outputPipe[1] = -1;
        ::fcntl(setup.outputPipe[0], F_SETFL, O_NONBLOCK);
    }

    int status = 0;
    const pid_t waited = WaitForEnd(child, &status, timeLimit, setup.outputPipe[0], &result);
    if (waited < 0) {
        result.error = errno;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.exitCode = 128 + result.signal;
    }
    return result;
}

}  // namespace win32
