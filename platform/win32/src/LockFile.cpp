#include "win32/LockFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <map>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "SameFile.h"

namespace win32 {
namespace {

// The lock files this process holds, with their descriptors, which stay open until the
// process ends.
std::mutex g_heldLock;
std::map<std::string, int>& held() {
    static std::map<std::string, int> files;
    return files;
}

// The errors by which a file system says that it locks no such file: only they may send the
// caller to another way of locking. A failure of anything else (no descriptor left, no right
// to it) says nothing of the file system. EBADF for a descriptor just opened: a file system
// that locks only what is open for writing (NFS), which a folder never is.
bool SaysUnsupported(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOLCK || error == EINVAL || error == EBADF;
}

// Takes the exclusive lock on the opened file without waiting; the descriptor is closed when
// the lock is not taken.
LockFileResult TakeExclusive(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return {LockFileOutcome::Held, 0};
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {LockFileOutcome::HeldElsewhere, 0};
    return {SaysUnsupported(error) ? LockFileOutcome::Unsupported : LockFileOutcome::Failed, error};
}

// Locks the opened file (its descriptor kept on success, closed otherwise), with
// g_heldLock held.
LockFileResult Lock(const std::string& native, int fd) {
    const LockFileResult taken = TakeExclusive(fd);
    if (taken.outcome == LockFileOutcome::Held) held()[native] = fd;
    return taken;
}

// A lock taken before is held only while what was locked still stands at its path: one
// removed and made again, or a link put in its place, is another file or folder, which
// another process may lock. look is how the path is looked at: stat or lstat.
LockFileResult Again(const std::string& native, int fd, int (*look)(const char*, struct stat*)) {
    struct stat ours {};
    struct stat there {};
    if (::fstat(fd, &ours) != 0 || look(native.c_str(), &there) != 0 || ours.st_dev != there.st_dev ||
        ours.st_ino != there.st_ino) {
        return {LockFileOutcome::Failed, ESTALE};
    }
    return {LockFileOutcome::Held, 0};
}

// The files this process holds by what they are (HoldFileItself), whatever stands at their
// paths by now; their descriptors stay open until the process ends.
std::vector<int>& heldFiles() {
    static std::vector<int> files;
    return files;
}

// Why the opened file is no plain file, as open says it for a folder and a socket: EISDIR
// for a folder, ENXIO for a FIFO, socket or device; 0 for a plain file (its status in info).
int NoPlainFile(int fd, struct stat* info) {
    if (::fstat(fd, info) != 0) return errno;
    if (S_ISDIR(info->st_mode)) return EISDIR;
    return S_ISREG(info->st_mode) ? 0 : ENXIO;
}

// The files this process holds as new ones (HoldNewFile, or created by the open that
// HoldOpenFile holds): the only ones an opener that did not create its file may take for its
// own. A file held only as it stood (a previous log, moved to its backup since) is none.
std::vector<int>& newFiles() {
    static std::vector<int> files;
    return files;
}

// With g_heldLock held.
bool HeldAsNew(const struct stat& what) {
    for (const int fd : newFiles()) {
        struct stat ours {};
        if (::fstat(fd, &ours) == 0 && SameFile(ours, what)) return true;
    }
    return false;
}

// True when this process holds the folder or file, by device and inode, with g_heldLock held.
bool HeldHere(const struct stat& what) {
    for (const auto& [path, fd] : held()) {
        struct stat ours {};
        if (::fstat(fd, &ours) == 0 && SameFile(ours, what)) return true;
    }
    for (const int fd : heldFiles()) {
        struct stat ours {};
        if (::fstat(fd, &ours) == 0 && SameFile(ours, what)) return true;
    }
    return false;
}

// A file that stands at a path but is none of this process's new ones (fd: open on it, also
// only to name it): HeldElsewhere where another process holds it, else Failed with EEXIST.
// Nothing is taken; only a plain file is opened to ask.
LockFileResult NotOurs(int fd, const struct stat& what) {
    // One this process holds as it stood (the previous log) meets its own lock: no other job's.
    if (!S_ISREG(what.st_mode) || HeldHere(what)) return {LockFileOutcome::Failed, EEXIST};
    const int asked = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (asked < 0) return {LockFileOutcome::Failed, EEXIST};
    const bool elsewhere = ::flock(asked, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(asked);
    return elsewhere ? LockFileResult{LockFileOutcome::HeldElsewhere, 0} : LockFileResult{LockFileOutcome::Failed, EEXIST};
}

}  // namespace

bool FolderHeldElsewhere(int folder) {
    // A lock of its own, on a description of its own: a holder's lock is met as by any other.
    const int probe = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (probe < 0) return false;
    int result = 0;
    do {
        result = ::flock(probe, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool busy = result != 0 && errno == EWOULDBLOCK;
    struct stat info {};
    const bool known = ::fstat(probe, &info) == 0;
    ::close(probe);   // releases the probe's own lock
    if (!busy || !known) return false;
    std::lock_guard lock(g_heldLock);
    return !HeldHere(info);
}

std::filesystem::path FolderHeldAbove(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path above = std::filesystem::weakly_canonical(folder, ec);
    if (ec) above = folder.lexically_normal();
    if (!above.has_filename() && above.has_relative_path()) above = above.parent_path();
    while (above.has_relative_path()) {
        above = above.parent_path();
        const int fd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        const bool held = FolderHeldElsewhere(fd);
        ::close(fd);
        if (held) return above;
    }
    return {};
}

int HeldFolderDescriptor(const std::wstring& folder) {
    std::lock_guard lock(g_heldLock);
    const auto known = held().find(WideToNativeName(folder));
    return known == held().end() ? -1 : known->second;
}

LockFileResult HoldFolderLock(const std::wstring& folder) {
    const std::string native = NativePath(folder).string();
    std::lock_guard lock(g_heldLock);
    // A folder is reached through links, as its first hold reached it.
    if (const auto known = held().find(native); known != held().end()) return Again(native, known->second, ::stat);
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {LockFileOutcome::Failed, errno};
    return Lock(native, fd);
}

LockFileResult HoldLockFile(const std::wstring& path) {
    const std::string native = NativePath(path).string();
    std::lock_guard lock(g_heldLock);
    if (const auto known = held().find(native); known != held().end()) return Again(native, known->second, ::lstat);

    // A link at the lock file's name is never followed: it would create or lock a file
    // wherever it points. Nothing is waited on at the open (a FIFO without a writer). Closed
    // on exec: a program started from here does not keep the lock after its starter ended.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    // A lock file that is there but not writable locks as well.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(native.c_str(), O_RDONLY | kFlags);
    if (fd < 0) return {LockFileOutcome::Failed, errno};
    // Only a plain file is a lock file: a folder, FIFO, socket or device at its name is refused.
    struct stat info {};
    if (const int error = NoPlainFile(fd, &info); error != 0) {
        ::close(fd);
        return {LockFileOutcome::Failed, error};
    }
    return Lock(native, fd);
}

LockFileResult HoldOpenFile(int fd, bool created) {
    std::lock_guard lock(g_heldLock);
    struct stat ours {};
    if (const int error = NoPlainFile(fd, &ours); error != 0) return {LockFileOutcome::Failed, error};
    if (HeldAsNew(ours)) return {LockFileOutcome::Held, 0};
    // A file that stood at the path before the open (put there through a link, a hard link or a
    // rename since the hold, the process's own backup among them) is nobody's to cut here.
    if (!created) return NotOurs(fd, ours);
    // A description of its own would be a second lock that meets the first: the lock goes on
    // the caller's description, kept open by a copy of the descriptor.
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return {LockFileOutcome::Failed, errno};
    const LockFileResult taken = TakeExclusive(kept);
    if (taken.outcome == LockFileOutcome::Held) {
        heldFiles().push_back(kept);
        newFiles().push_back(kept);
    }
    return taken;
}

LockFileResult HoldNewFile(const std::wstring& path) {
    const std::string native = NativePath(path).string();
    std::lock_guard lock(g_heldLock);
    // Never through a link: a link put at the path leads to a file that is not new.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        struct stat ours {};
        if (::fstat(fd, &ours) != 0) {
            const int error = errno;
            ::close(fd);
            return {LockFileOutcome::Failed, error};
        }
        if (const LockFileResult taken = TakeExclusive(fd); taken.outcome != LockFileOutcome::Held) return taken;
        struct stat there {};
        if (::lstat(native.c_str(), &there) != 0 || !SameFile(ours, there)) {
            ::close(fd);
            return {LockFileOutcome::Failed, ESTALE};
        }
        heldFiles().push_back(fd);
        newFiles().push_back(fd);
        return {LockFileOutcome::Held, 0};
    }
    if (errno != EEXIST) return {LockFileOutcome::Failed, errno};
    // What stands there is only looked at (no device opened, no FIFO waited on, no link
    // followed, also one that leads nowhere): it is the job's where this process holds it as
    // new already.
    const int there = ::open(native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (there < 0) return {LockFileOutcome::Failed, errno == ENOENT ? ESTALE : errno};
    struct stat what {};
    if (::fstat(there, &what) != 0) {
        const int error = errno;
        ::close(there);
        return {LockFileOutcome::Failed, error};
    }
    const LockFileResult result = HeldAsNew(what) ? LockFileResult{LockFileOutcome::Held, 0} : NotOurs(there, what);
    ::close(there);
    return result;
}

void ReleaseMovedFile(const std::wstring& path) {
    const std::string native = NativePath(path).string();
    std::lock_guard lock(g_heldLock);
    struct stat moved {};
    if (::stat(native.c_str(), &moved) != 0) return;
    std::erase_if(heldFiles(), [&moved](int fd) {
        if (std::find(newFiles().begin(), newFiles().end(), fd) != newFiles().end()) return false;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !SameFile(info, moved)) return false;
        ::close(fd);
        return true;
    });
}

LockFileResult HoldFileItself(const std::wstring& path) {
    const std::string native = NativePath(path).string();
    std::lock_guard lock(g_heldLock);
    // A held file that no name reaches any more (removed) is met by no one: its descriptor goes.
    std::erase_if(heldFiles(), [](int fd) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_nlink != 0) return false;
        ::close(fd);
        return true;
    });
    // A file moved away between the open and the lock (another job moved its log to the
    // backup) is not the one at the path: the path is opened again.
    constexpr int kTries = 8;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Links are followed: every name of the file meets its lock. Nothing is waited on at
        // the open (a FIFO without a writer); closed on exec, so that a program started from
        // here does not keep the lock after its starter ended.
        const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return {LockFileOutcome::Failed, errno};
        struct stat ours {};
        if (const int error = NoPlainFile(fd, &ours); error != 0) {
            ::close(fd);
            return {LockFileOutcome::Failed, error};
        }
        if (HeldHere(ours)) {
            ::close(fd);
            return {LockFileOutcome::Held, 0};
        }
        if (const LockFileResult taken = TakeExclusive(fd); taken.outcome != LockFileOutcome::Held) return taken;
        struct stat there {};
        if (::stat(native.c_str(), &there) == 0 && SameFile(ours, there)) {
            heldFiles().push_back(fd);
            return {LockFileOutcome::Held, 0};
        }
        ::close(fd);   // releases the lock on the file that moved away
    }
    return {LockFileOutcome::Failed, ESTALE};
}

}  // namespace win32
