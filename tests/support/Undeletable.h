#pragma once
// Keeps a file from being deleted for the life of the object: the file is made immutable, which
// stops even root. Only root can do that (and not on every file system): held() tells whether
// the file is kept. Folder permissions would not do, since the cleanup restores them as the
// original file system's normal attributes would.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

class Undeletable {
public:
    explicit Undeletable(std::filesystem::path file) : m_file(std::move(file)) {
        m_held = ::geteuid() == 0 && SetImmutable(true);
    }
    ~Undeletable() {
        if (m_held) SetImmutable(false);
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool held() const { return m_held; }

private:
    bool SetImmutable(bool on) const {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::filesystem::path m_file;
    bool m_held = false;
};
