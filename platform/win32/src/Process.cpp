#include "win32/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "win32/CodePage.h"

extern char** environ;

namespace win32 {
namespace {

// posix_spawn's file actions and attributes, released on every road.
class SpawnSetup {
public:
    SpawnSetup() {
        m_actionsReady = posix_spawn_file_actions_init(&m_actions) == 0;
        m_attributesReady = posix_spawnattr_init(&m_attributes) == 0;
    }
    ~SpawnSetup() {
        if (m_actionsReady) posix_spawn_file_actions_destroy(&m_actions);
        if (m_attributesReady) posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0, or the errno of the step that failed.
    int Prepare(const std::string& folder) {
        if (!m_actionsReady || !m_attributesReady) return ENOMEM;
        for (int fd = 0; fd <= 2; ++fd) {
            const int error = posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
            if (error != 0) return error;
        }
        // Files the caller holds open (the log among them) stay the caller's.
        if (const int error = posix_spawn_file_actions_addclosefrom_np(&m_actions, 3); error != 0) return error;
        if (!folder.empty()) {
            if (const int error = posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str()); error != 0) return error;
        }
        // The child starts with default signal handling, whatever the caller ignores.
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        // A session of its own: no controlling terminal to read from, and one process group
        // that a time limit can end whole.
        if (posix_spawnattr_setsigdefault(&m_attributes, &all) != 0 || posix_spawnattr_setsigmask(&m_attributes, &none) != 0 ||
            posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID) != 0) {
            return EINVAL;
        }
        return 0;
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actionsReady = false;
    bool m_attributesReady = false;
};

// Waits for the child without a limit; the waitpid result. What the child started in its
// process group (it leads a session of its own) does not outlive it: the group is killed
// while the ended child is not yet reaped, so that its id cannot have passed to another group.
pid_t WaitForEnd(pid_t child, int* status) {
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

// Waits for the child at most the limit; a child still running then is killed with its
// process group (it leads a session of its own) and reaped.
pid_t WaitForEndWithin(pid_t child, int* status, std::chrono::milliseconds limit, bool* stopped) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        siginfo_t ended{};
        const int polled = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (polled < 0 && errno != EINTR) return WaitForEnd(child, status);
        if (polled == 0 && ended.si_pid != 0) return WaitForEnd(child, status);
        const auto now = Clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    *stopped = true;
    return WaitForEnd(child, status);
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
                        std::optional<std::chrono::milliseconds> timeLimit) {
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

    SpawnSetup setup;
    if (const int error = setup.Prepare(WideToNativeName(folder)); error != 0) {
        result.error = error;
        return result;
    }
    KeepChildrenWaitable();
    pid_t child = 0;
    // posix_spawn reports a failed chdir or exec of the child as its own result.
    if (const int error = posix_spawn(&child, argv.front(), setup.Actions(), setup.Attributes(), argv.data(), environ);
        error != 0) {
        result.error = error;
        return result;
    }
    result.started = true;

    int status = 0;
    const pid_t waited =
        timeLimit ? WaitForEndWithin(child, &status, *timeLimit, &result.stopped) : WaitForEnd(child, &status);
    if (waited < 0) {
        result.error = errno;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

}  // namespace win32
