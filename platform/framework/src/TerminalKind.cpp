#include "TerminalKind.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// Last: the terminfo header defines a macro for every capability name.
#include <term.h>

namespace afx {

bool TerminalErasesLines() {
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') return false;
    // The terminfo calls keep one current terminal for the process: asked one at a time, and the
    // entry read here is dropped again.
    static std::mutex lock;
    std::lock_guard guard(lock);
    TERMINAL* const before = cur_term;
    int found = 0;
    if (setupterm(name, STDERR_FILENO, &found) != 0) {   // OK
        set_curterm(before);
        return false;
    }
    const char* eraseLine = tigetstr(const_cast<char*>("el"));
    const bool ecma = eraseLine != nullptr && eraseLine != reinterpret_cast<char*>(-1) &&
                      std::strncmp(eraseLine, "\x1b[", 2) == 0;
    del_curterm(set_curterm(before));
    return ecma;
}

int TerminalColumns(int fd) {
    winsize size{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace afx
