#pragma once
// A pipe that a signal handler writes a byte into to wake a wait that polls its read end, from
// whichever thread the handler runs on. Both ends never block; a full pipe wakes the wait
// already. Made before any handler that writes it can run (when its library is loaded).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

class WakePipe {
public:
    WakePipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_read = ends[0];
            m_write = ends[1];
        }
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // The end to poll; -1 when no pipe could be made.
    int ReadEnd() const { return m_read; }
    // Async-signal-safe; errno stays as it was.
    void Signal() const {
        const int saved = errno;
        const char byte = 0;
        if (m_write >= 0) [[maybe_unused]] const ssize_t written = ::write(m_write, &byte, 1);
        errno = saved;
    }
    // Takes every byte written so far.
    void Drain() const {
        char bytes[64];
        while (m_read >= 0 && ::read(m_read, bytes, sizeof bytes) > 0) {
        }
    }

private:
    int m_read = -1;
    int m_write = -1;
};

}  // namespace win32
