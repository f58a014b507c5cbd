#include "win32/FolderTree.h"

#include "win32/LockFile.h"
#include "win32/Stop.h"
#include "SameMount.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

namespace fs = std::filesystem;

// At most this many folders of the walk are held open; a folder further up is opened again
// from below ("..") when the walk returns to it, and must then be the folder it left.
constexpr std::size_t kOpenLevels = 64;

constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID;

struct Identity {
    MountMark mark;
    unsigned long long ino = 0;
};

Identity IdentityOf(const struct statx& st) { return {MountMarkOf(st), st.stx_ino}; }

// Whether the entry lies on the same mount as the top of the walk.
bool SameMount(const Identity& top, const Identity& entry) { return win32::SameMount(top.mark, entry.mark); }

bool SameFolder(const Identity& a, const Identity& b) {
    return a.mark.devMajor == b.mark.devMajor && a.mark.devMinor == b.mark.devMinor && a.ino == b.ino;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool Open() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// What a walk does with what it meets.
struct Visitor {
    // An entry that is no folder of the walk's mount (a file, a link, a device...), met in the open folder.
    std::function<void(int folder, const char* name, const fs::path& path, mode_t type)> entry;
    // A folder of the walk, entered now.
    std::function<void()> enter;
    // A folder of the walk whose content has been walked, in its open parent folder.
    std::function<void(int parent, const char* name, const fs::path& path)> leave;
    // What could not be looked into.
    std::function<void(const fs::path& path, bool folder, int error)> failed;
    // Where set and true, the walk ends at once, told as a folder left with ECANCELED: a
    // look that the job's stop ends. The emptying at the job's end hears no stop.
    std::function<bool()> stopped;
};

// Opens the folder `name` in `at` for reading without following a link, with its owner's
// permissions added where they lack; -1 with the reason in `error` (EXDEV: another mount than
// `top`).
int OpenFolder(int at, const char* name, const Identity* top, Identity* identity, int* error) {
    Descriptor place(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx st {};
    if (!place.Open() || ::statx(place.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kWanted, &st) != 0) {
        *error = errno;
        return -1;
    }
    *identity = IdentityOf(st);
    if (top && !SameMount(*top, *identity)) {
        *error = EXDEV;
        return -1;
    }
    if ((st.stx_mode & S_IRWXU) != S_IRWXU) {
        // The folder itself, reached through its open descriptor: nothing on the way is followed.
        const std::string self = "/proc/self/fd/" + std::to_string(place.Get());
        ::chmod(self.c_str(), static_cast<mode_t>((st.stx_mode & 07777) | S_IRWXU));
    }
    const int fd = ::openat(place.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    *error = fd < 0 ? errno : 0;
    return fd;
}

// The names in the open folder, "." and ".." left out; false with errno when it cannot be read.
bool ListNames(int folder, std::vector<std::string>* names) {
    const int listing = ::dup(folder);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

struct Level {
    Descriptor fd;
    Identity identity;
    fs::path path;
    std::string name;                   // in its parent
    std::vector<std::string> folders;   // still to walk
};

void Walk(const fs::path& top, const Visitor& visit) {
    Identity topIdentity;
    int error = 0;
    Descriptor topFd(OpenFolder(AT_FDCWD, top.c_str(), nullptr, &topIdentity, &error));
    if (!topFd.Open()) {
        if (error != ENOENT) visit.failed(top, true, error);
        return;
    }
    std::vector<Level> levels;
    levels.push_back({std::move(topFd), topIdentity, top, {}, {}});
    bool listed = false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (visit.stopped && visit.stopped()) {
            visit.failed(level.path, true, ECANCELED);
            return;
        }
        if (!listed) {
            listed = true;
            std::vector<std::string> names;
            if (!ListNames(level.fd.Get(), &names)) visit.failed(level.path, true, errno ? errno : EIO);
            for (const std::string& name : names) {
                const fs::path path = level.path / name;
                struct statx st {};
                if (::statx(level.fd.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &st) != 0) {
                    visit.failed(path, false, errno);
                    continue;
                }
                const bool folder = S_ISDIR(st.stx_mode);
                if (!SameMount(topIdentity, IdentityOf(st))) {
                    visit.failed(path, folder, EXDEV);
                } else if (folder) {
                    level.folders.push_back(name);
                } else {
                    visit.entry(level.fd.Get(), name.c_str(), path, st.stx_mode & S_IFMT);
                }
            }
        }
        if (!level.folders.empty()) {
            const std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            Identity identity;
            Descriptor sub(OpenFolder(level.fd.Get(), name.c_str(), &topIdentity, &identity, &error));
            if (!sub.Open()) {
                visit.failed(level.path / name, true, error);
                continue;
            }
            if (FolderHeldElsewhere(sub.Get())) {
                visit.failed(level.path / name, true, EBUSY);
                continue;
            }
            visit.enter();
            fs::path path = level.path / name;
            levels.push_back({std::move(sub), identity, std::move(path), name, {}});
            if (levels.size() > kOpenLevels) levels[levels.size() - 1 - kOpenLevels].fd.Reset();
            listed = false;
            continue;
        }
        // The folder is walked: back to its parent, opened again from here if it was closed.
        Level done = std::move(levels.back());
        levels.pop_back();
        if (levels.empty()) break;
        Level& parent = levels.back();
        if (!parent.fd.Open()) {
            Identity identity;
            Descriptor up(::openat(done.fd.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct statx st {};
            if (up.Open() && ::statx(up.Get(), "", AT_EMPTY_PATH, kWanted, &st) == 0) identity = IdentityOf(st);
            if (!up.Open() || !SameFolder(identity, parent.identity)) {
                // The tree was moved while it was walked: nothing more is touched.
                visit.failed(parent.path, true, ESTALE);
                return;
            }
            parent.fd = std::move(up);
        }
        done.fd.Reset();
        visit.leave(parent.fd.Get(), done.name.c_str(), done.path);
    }
}

}  // namespace

std::vector<EntryLeft> EmptyFolderTree(const fs::path& folder) {
    std::vector<EntryLeft> left;
    // How much was left when each open folder was entered: a folder that still holds something
    // is named by what it holds.
    std::vector<std::size_t> leftAtEntry;
    Visitor visit;
    visit.entry = [&](int at, const char* name, const fs::path& path, mode_t) {
        if (::unlinkat(at, name, 0) != 0) left.push_back({path, false, errno});
    };
    visit.enter = [&] { leftAtEntry.push_back(left.size()); };
    visit.leave = [&](int at, const char* name, const fs::path& path) {
        const std::size_t before = leftAtEntry.back();
        leftAtEntry.pop_back();
        if (left.size() == before && ::unlinkat(at, name, AT_REMOVEDIR) != 0) left.push_back({path, true, errno});
    };
    visit.failed = [&](const fs::path& path, bool isFolder, int error) { left.push_back({path, isFolder, error}); };
    Walk(folder, visit);
    return left;
}

fs::path FolderHeldBelow(const fs::path& folder) {
    fs::path found;
    Visitor visit;
    visit.entry = [](int, const char*, const fs::path&, mode_t) {};
    visit.enter = [] {};
    visit.leave = [](int, const char*, const fs::path&) {};
    visit.failed = [&](const fs::path& path, bool isFolder, int error) {
        if (isFolder && error == EBUSY && found.empty()) found = path;
    };
    Walk(folder, visit);
    return found;
}

LinksRemoved RemoveLinksBelow(const fs::path& folder) {
    LinksRemoved result;
    Visitor visit;
    visit.entry = [&](int at, const char* name, const fs::path& path, mode_t type) {
        if (type != S_IFLNK) return;
        result.links.push_back(path);
        if (::unlinkat(at, name, 0) != 0) result.unread.push_back({path, false, errno});
    };
    visit.enter = [] {};
    visit.leave = [](int, const char*, const fs::path&) {};
    visit.failed = [&](const fs::path& path, bool isFolder, int error) { result.unread.push_back({path, isFolder, error}); };
    visit.stopped = [] { return StopRaised(); };
    Walk(folder, visit);
    return result;
}

}  // namespace win32
