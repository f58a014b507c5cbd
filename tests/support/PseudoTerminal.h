#pragma once
// A child process on a pseudo-terminal, and the test as the operator at its other end: it
// reads what the child draws and types the answers. The child runs the scene given (which
// may exec a program); nobody but the terminal answers it.
#include <poll.h>
#include <pty.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "HangGuard.h"
#include "afx/Operator.h"

class PseudoTerminal {
public:
    // The kind of terminal: TERM as the child sees it (nullptr: no TERM at all), and the width
    // of its window (0: the terminal does not tell one).
    struct Kind {
        const char* term = "xterm";
        unsigned short columns = 0;
    };

    // The scene's result is the child's exit code.
    explicit PseudoTerminal(const std::function<int()>& scene) : PseudoTerminal(scene, Kind{}) {}
    PseudoTerminal(const std::function<int()>& scene, const Kind& kind) {
        winsize window{};
        window.ws_row = 24;
        window.ws_col = kind.columns;
        SetUpSignalsBeforeFork();
        m_pid = forkpty(&m_master, nullptr, nullptr, kind.columns > 0 ? &window : nullptr);
        if (m_pid < 0) m_master = -1;
        if (m_pid == 0) {
            if (kind.term) {
                setenv("TERM", kind.term, 1);
            } else {
                unsetenv("TERM");
            }
            // Nobody but the terminal answers.
            unsetenv("KESTRIN_OPERATOR");
            ResetOperatorForTesting();
            std::_Exit(scene());
        }
    }
    ~PseudoTerminal() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) close(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Started() const { return m_pid > 0; }
    // The scene's process (the program it execs); -1 once it was reaped.
    pid_t Pid() const { return m_pid; }

    // Reads until the text has been drawn after what was read before; false after the limit.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = kHangGuard) {
        const std::size_t from = m_seen;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto at = m_drawn.find(text, from);
            if (at != std::string::npos) {
                m_seen = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0) || !ReadSome(left)) return false;
        }
    }

    // What is drawn within the time, from now on.
    std::string DrawnWithin(std::chrono::milliseconds time) {
        const std::size_t from = m_drawn.size();
        const auto end = std::chrono::steady_clock::now() + time;
        for (auto left = time; left > std::chrono::milliseconds(0);
             left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())) {
            if (!ReadSome(left)) break;
        }
        m_seen = m_drawn.size();
        return m_drawn.substr(from);
    }

    // The operator closes the terminal: the child's side of it hangs up.
    void Close() {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

    void Type(const std::string& keys) { ASSERT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads to the end of the scene; its exit code, -1 when it did not end normally in time.
    int Finish() {
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (std::chrono::steady_clock::now() < end && ReadSome(std::chrono::milliseconds(100))) {
        }
        int status = 0;
        for (;;) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) break;
            if (std::chrono::steady_clock::now() >= end) return -1;
            ReadSome(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads what is drawn for the time, then looks whether the scene has ended: its exit code
    // (-1 when it did not end normally), or nothing while it runs.
    std::optional<int> EndedAfterReading(std::chrono::milliseconds time) {
        DrawnWithin(time);
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid) return std::nullopt;
        m_pid = -1;
        DrawnWithin(std::chrono::milliseconds(200));   // what it drew before its end
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Drawn() const { return m_drawn; }

    // The terminal's foreground process group, as its line discipline sends Ctrl-Z's SIGTSTP
    // to it; -1 when there is none.
    pid_t ForegroundGroup() const { return m_master >= 0 ? tcgetpgrp(m_master) : -1; }

private:
    // The thread sanitizer's runtime sets up a thread's handling of asynchronous signals at the
    // thread's first blocking call. A scene forked from a test that had made none yet now and
    // then lost a continue (SIGCONT) taken while it stood stopped outside a blocking call: its
    // handler never ran, and a question that waits for the continue waited for good. A wait of
    // no time makes that set-up here, so every scene (and what it forks) inherits it.
    static void SetUpSignalsBeforeFork() { poll(nullptr, 0, 0); }

    // False at the end of the output.
    bool ReadSome(std::chrono::milliseconds limit) {
        if (m_master < 0) {
            usleep(static_cast<useconds_t>(std::min<std::int64_t>(limit.count(), 10) * 1000));
            return false;
        }
        pollfd fd{m_master, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(limit.count()));
        if (ready <= 0) return ready == 0;
        char buffer[4096];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got <= 0) return false;
        m_drawn.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_drawn;
    std::size_t m_seen = 0;
};

// Writes the process id into the file, whole under a name of its own, then renamed; nothing
// where no file is named. Only async-signal-safe calls: the scenes are forked from a test that
// may run threads.
inline void WritePidFile(pid_t pid, const std::string& pidFile) {
    if (pidFile.empty()) return;
    constexpr int kDigits = 16;
    char digits[kDigits];
    int at = kDigits;
    for (pid_t rest = pid; at > 0 && (rest > 0 || at == kDigits); rest /= 10) {
        digits[--at] = static_cast<char>('0' + rest % 10);
    }
    char temporary[4096];
    const std::size_t length = strnlen(pidFile.c_str(), sizeof temporary - 2);
    memcpy(temporary, pidFile.c_str(), length);
    temporary[length] = '~';
    temporary[length + 1] = '\0';
    const int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        [[maybe_unused]] const ssize_t written = write(out, digits + at, static_cast<std::size_t>(kDigits - at));
        close(out);
        rename(temporary, pidFile.c_str());
    }
}

// The terminal stops a writer in its background (TOSTOP).
inline void StopBackgroundWriters() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_lflag |= TOSTOP;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
}

// A scene that runs the job in the background of its terminal (`Kestrin ... &`), a terminal that
// stops a background writer (TOSTOP): the job's exit code, 20 when the terminal stopped it, 21
// when it did not end normally. Where a file is named, the job's process id is written there
// once it runs. Only async-signal-safe calls: the scene is forked from a test that may run threads.
inline std::function<int()> InTheBackground(std::function<int()> job, std::string pidFile = {}) {
    return [job = std::move(job), pidFile = std::move(pidFile)] {
        StopBackgroundWriters();
        const pid_t child = fork();
        if (child == 0) {
            // A process group of its own, not the terminal's foreground one.
            setpgid(0, 0);
            _exit(job());
        }
        WritePidFile(child, pidFile);
        int status = 0;
        while (waitpid(child, &status, WUNTRACED) < 0) {
        }
        if (WIFSTOPPED(status)) {
            kill(child, SIGKILL);
            return 20;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 21;
    };
}

// What the scene's shell writes when the job stops; then it reads its command at the terminal.
constexpr const char* kJobStoppedLine = "[1]+  Stopped";

// A scene that is a shell with job control running the job in the terminal's foreground: the
// job has a process group of its own (Ctrl-Z or SIGTSTP stops it, as at a shell), and the
// terminal stops a writer in its background (TOSTOP). When the job stops, the shell takes the
// terminal back, writes kJobStoppedLine and reads a command line: "fg" gives the job the
// terminal and continues it, "bg" continues it in the background, anything else leaves it
// stopped. The job's exit code; 20 when the terminal stopped it for reading or writing from
// the background, 21 when it did not end normally, 22 when the terminal went while it stood. Where a file is named, the job's process
// id (its process group's) is written there once it runs. Only async-signal-safe calls.
inline std::function<int()> UnderJobControl(std::function<int()> job, std::string pidFile = {}) {
    return [job = std::move(job), pidFile = std::move(pidFile)] {
        StopBackgroundWriters();
        // The shell hands the terminal on from wherever it stands.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        sigaction(SIGTTOU, &ignore, &before);
        const pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            sigaction(SIGTTOU, &before, nullptr);
            _exit(job());
        }
        // Both sides, as a shell does: the job runs in the foreground whichever comes first.
        setpgid(child, child);
        tcsetpgrp(STDIN_FILENO, child);
        WritePidFile(child, pidFile);
        for (;;) {
            int status = 0;
            while (waitpid(child, &status, WUNTRACED) < 0) {
            }
            if (!WIFSTOPPED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 21;
            if (WSTOPSIG(status) == SIGTTOU || WSTOPSIG(status) == SIGTTIN) {
                kill(-child, SIGKILL);
                return 20;
            }
            tcsetpgrp(STDIN_FILENO, getpgrp());
            for (const char* said : {"\n", kJobStoppedLine, "\n"}) {
                [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, said, strlen(said));
            }
            char command[16] = {};
            std::size_t length = 0;
            char ch = 0;
            ssize_t got = 0;
            while ((got = read(STDIN_FILENO, &ch, 1)) == 1 && ch != '\n') {
                if (length + 1 < sizeof command) command[length++] = ch;
            }
            if (got != 1) {
                // The terminal is gone: nobody will continue the job.
                kill(-child, SIGKILL);
                return 22;
            }
            if (strcmp(command, "fg") == 0) tcsetpgrp(STDIN_FILENO, child);
            if (strcmp(command, "fg") == 0 || strcmp(command, "bg") == 0) kill(-child, SIGCONT);
        }
    };
}

// The widest line of what a terminal was sent, in columns: lines end at CR and LF, escape
// sequences take no column, every character of UTF-8 one.
inline std::size_t WidestDrawnLine(const std::string& drawn) {
    std::size_t widest = 0;
    std::size_t width = 0;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        const auto byte = static_cast<unsigned char>(drawn[at]);
        if (byte == '\r' || byte == '\n') {
            width = 0;
        } else if (byte == 0x1B) {
            // ESC [ parameters and a final byte, or ESC and one character.
            if (at + 1 < drawn.size() && drawn[at + 1] == '[') {
                for (at += 2; at < drawn.size() && !(drawn[at] >= 0x40 && drawn[at] <= 0x7E); ++at) {
                }
            } else {
                ++at;
            }
        } else if ((byte & 0xC0) != 0x80) {
            widest = std::max(widest, ++width);
        }
    }
    return widest;
}

// A test that needs a terminal is skipped, saying why, where none can be opened.
#define SKIP_WITHOUT_TERMINAL(terminal) \
    if (!(terminal).Started()) GTEST_SKIP() << "no pseudo-terminal can be opened here"
