#include "OperatorTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "afx/JobSecrets.h"
#include "win32/CodePage.h"

namespace afx {

namespace {

bool sameTerminal(int first, int second) {
    struct stat a {};
    struct stat b {};
    if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0) return false;
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// The reader's wake-up: a byte in a pipe, which a signal handler may write. Made when the
// library is loaded, before any handler can run; both ends never block.
struct WakePipe {
    int read = -1;
    int write = -1;
    WakePipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    void Drain() const {
        char bytes[64];
        while (read >= 0 && ::read(read, bytes, sizeof bytes) > 0) {
        }
    }
};
const WakePipe g_wake;

}  // namespace

void OperatorTerminal::WakeReader() {
    if (g_wake.write < 0) return;
    const int saved = errno;
    const char byte = 0;
    // A full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(g_wake.write, &byte, 1);
    errno = saved;
}

bool OperatorTerminal::Present() { return ::isatty(STDIN_FILENO) != 0; }

OperatorTerminal::OperatorTerminal() {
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
    if (m_output < 0) return;
    const std::string bytes = win32::WideToUtf8(MaskJobSecrets(text));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_output, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void OperatorTerminal::DiscardTypedAhead() { ::tcflush(STDIN_FILENO, TCIFLUSH); }

OperatorTerminal::Input OperatorTerminal::ReadLine(std::string& line, const std::function<bool()>& stopped) {
    line.clear();
    // A byte at a time, so that nothing after the line is taken from the terminal: the next
    // question starts from what is typed for it.
    for (;;) {
        // Reads on the terminal go on after a signal; the stop wakes the wait through the pipe.
        // Without the pipe, the wait looks at stopped() in short slices.
        pollfd inputs[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake.read, POLLIN, 0}};
        const int ready = ::poll(inputs, g_wake.read >= 0 ? 2 : 1, g_wake.read >= 0 ? -1 : 100);
        if (stopped()) return Input::Stopped;
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return Input::Gone;
        if (inputs[1].revents != 0) {
            // A wake-up meant for an earlier question.
            g_wake.Drain();
            if (inputs[0].revents == 0) continue;
        }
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
