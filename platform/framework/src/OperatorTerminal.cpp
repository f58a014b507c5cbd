#include "OperatorTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "TerminalFit.h"
#include "TerminalKind.h"
#include "afx/WrittenMasking.h"
#include "win32/CodePage.h"
#include "win32/Stop.h"
#include "win32/WakePipe.h"

namespace afx {

namespace {

// Every continue of the process after a stop (SIGCONT) writes a byte here; a question's wait at
// the terminal polls it beside the terminal, so that a continue is seen however it falls against
// the wait's start.
const win32::WakePipe g_continues;

void noteContinue(int) { g_continues.Signal(); }

bool sameTerminal(int first, int second) {
    struct stat a {};
    struct stat b {};
    if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0) return false;
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

}  // namespace

bool OperatorTerminal::Present() { return ::isatty(STDIN_FILENO) != 0; }

bool OperatorTerminal::InForeground() { return MayUse(STDIN_FILENO); }

bool OperatorTerminal::MayUse(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    // No terminal, or one that is not the job's controlling terminal: it has no foreground
    // that the job could be out of, and never stops the job.
    if (foreground < 0) return true;
    return foreground == ::getpgrp();
}

void OperatorTerminal::WatchContinues() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (g_continues.ReadEnd() < 0) return;
        // A handler the embedding program set stays its own.
        struct sigaction current {};
        if (::sigaction(SIGCONT, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL) {
            return;
        }
        struct sigaction noting {};
        noting.sa_handler = noteContinue;
        // Reads and writes that the signal meets go on; every wait goes on after a signal too.
        noting.sa_flags = SA_RESTART;
        ::sigemptyset(&noting.sa_mask);
        ::sigaction(SIGCONT, &noting, nullptr);
    });
}

void OperatorTerminal::ForgetContinues() {
    g_continues.Drain();
}

OperatorTerminal::OperatorTerminal() {
    // Before anything of the question is drawn: a stop at it is then always seen.
    WatchContinues();
    if (!Present() || sameTerminal(STDIN_FILENO, STDERR_FILENO)) return;
    // Opened by name, since stdin may be open for reading only; never as the process's
    // controlling terminal.
    char name[256];
    if (::ttyname_r(STDIN_FILENO, name, sizeof name) == 0) {
        m_output = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (m_output < 0) m_output = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
}

OperatorTerminal::~OperatorTerminal() {
    if (m_output >= 0) ::close(m_output);
}

void OperatorTerminal::Write(const std::wstring& text) const {
    if (m_output < 0 || !InForeground()) return;
    const std::string bytes = win32::WideToUtf8(FoldToColumns(MaskJobSecretsInLine(text), TerminalColumns(m_output), m_column));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_output, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void OperatorTerminal::DiscardTypedAhead() {
    // From the background the terminal would stop the whole job for it.
    if (InForeground()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

OperatorTerminal::Input OperatorTerminal::ReadLine(std::string& line, unsigned raisesSeen) {
    line.clear();
    // A byte at a time, so that nothing after the line is taken from the terminal: the next
    // question starts from what is typed for it.
    for (;;) {
        // The job's stop (a later one, for a question asked after it) ends the wait, and so does
        // a continue after a stop before a byte of the line is taken.
        pollfd entries[2] = {{STDIN_FILENO, POLLIN, 0}, {g_continues.ReadEnd(), POLLIN, 0}};
        const nfds_t count = line.empty() && g_continues.ReadEnd() >= 0 ? 2 : 1;
        const int ready = win32::PollOrNextStop(entries, count, -1, raisesSeen);
        if (ready < 0 && errno == ECANCELED) return Input::Stopped;
        if (ready == 0) continue;
        if (ready < 0) return Input::Gone;
        // A job sent to the background reads no more: the terminal would stop it.
        if (!InForeground()) return Input::Background;
        if (count == 2 && entries[1].revents != 0) {
            ForgetContinues();
            // A line typed while the job stood still (or the terminal's end) is read as it
            // is: a prompt drawn now would stand between its echo and its answer's trace.
            if (entries[0].revents == 0) return Input::Resumed;
        }
        if (entries[0].revents == 0) continue;
        char ch = 0;
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Input::Gone;
        if (got == 0) return line.empty() ? Input::EndOfInput : Input::Line;
        if (ch == '\n') return Input::Line;
        line += ch;
    }
}

}  // namespace afx
