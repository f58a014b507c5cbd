#pragma once
// A child process on a pseudo-terminal, and the test as the operator at its other end: it
// reads what the child draws and types the answers. The child runs the scene given (which
// may exec a program); nobody but the terminal answers it.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "HangGuard.h"
#include "afx/Operator.h"

class PseudoTerminal {
public:
    // The scene's result is the child's exit code.
    explicit PseudoTerminal(const std::function<int()>& scene) {
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid < 0) m_master = -1;
        if (m_pid == 0) {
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

    const std::string& Drawn() const { return m_drawn; }

private:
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

// A test that needs a terminal is skipped, saying why, where none can be opened.
#define SKIP_WITHOUT_TERMINAL(terminal) \
    if (!(terminal).Started()) GTEST_SKIP() << "no pseudo-terminal can be opened here"
