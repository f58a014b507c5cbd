#include "win32/HeldFolderPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/LockFile.h"
#include "win32/Stop.h"
#include "SameFile.h"

namespace win32 {
namespace {

// What tells a file apart from every other: where it lies on disk, and a mark that no write
// can keep. The change time moves with every write, truncation, link, rename and change of
// attributes, and nobody but the kernel sets it: a copy that keeps the size and puts the
// modification time back (cp -p) still moves it. The job's own change of a file's attributes
// is taken into the record where the job makes it (KnowOwnAttributes).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    time_t changedSeconds = 0;
    long changedNanoseconds = 0;

    auto Tied() const { return std::tie(device, inode, size, seconds, nanoseconds, changedSeconds, changedNanoseconds); }
    bool operator==(const FileIdentity& other) const { return Tied() == other.Tied(); }
};

FileIdentity IdentityOf(const struct stat& seen) {
    return {seen.st_dev,        seen.st_ino,         seen.st_size,        seen.st_mtim.tv_sec,
            seen.st_mtim.tv_nsec, seen.st_ctim.tv_sec, seen.st_ctim.tv_nsec};
}

// The plain files below a folder, by their path below it.
using FolderFiles = std::map<std::string, FileIdentity>;

// A folder whose files are reached through its descriptor, under each spelling of its path.
struct HeldFolder {
    std::vector<std::string> spellings;   // without a trailing "/"; the first one is the process's own
    std::string through;                  // "/proc/self/fd/<n>"
    int fd = -1;
    std::string linkMet;                  // the first link met below it, as the process spells it
    // What the job unpacked (and wrote) there itself, once it has unpacked: only these files
    // are its data. Between the start of an unpacking and its end nothing is checked.
    bool known = false;
    bool unpacking = false;
    FolderFiles files;
    FolderFiles before;                   // what stood there when the unpacking started
    std::optional<EntryLeft> beforeUnread; // what could not be looked into then
    std::string foreignMet;               // the first file met that is none of them, as spelt
};

std::mutex g_lock;
std::vector<HeldFolder>& folders() {
    static std::vector<HeldFolder> all;
    return all;
}

std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The rest of the path below the folder, without its leading "/"; empty when the path does
// not lie below it. A rest that climbs ("..") is left to its path.
std::string RestBelow(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0) return {};
    if (folder != "/" && path[folder.size()] != '/') return {};
    std::size_t start = folder.size();
    while (start < path.size() && path[start] == '/') ++start;
    std::string rest = path.substr(start);
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        if (rest.compare(at, end - at, "..") == 0 && end - at == 2) return {};
        at = end + 1;
    }
    return rest;
}

// The first part of the rest (a folder on the way or the file itself) that is a symbolic link
// below the folder, as "<rest up to it>"; empty when none is. The job's own data never hold one
// (links the unpacker made are removed at once), so one there was put by someone else and may
// lead anywhere.
std::string LinkOnTheWay(int folder, const std::string& rest) {
    for (std::size_t end = 0; end != std::string::npos;) {
        end = rest.find('/', end + 1);
        const std::string part = rest.substr(0, end);
        struct stat seen {};
        if (::fstatat(folder, part.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return {};
        if (S_ISLNK(seen.st_mode)) return part;
    }
    return {};
}

// Below this depth nothing is recorded: a file there is no file the job unpacked, and
// reading it refuses the job. Vehicle data lie a few folders deep.
constexpr int kDeepestRecorded = 64;

// Adds the plain files below the open folder (not following links, not entering other file
// systems) to the record, under the prefix. The first entry that could not be looked into is
// returned, by its path below the folder: a record without it would take a file the job
// unpacked for one put in. An entry gone since it was listed is none of the job's.
std::optional<EntryLeft> AddFilesBelow(int folder, dev_t device, const std::string& prefix, int depth,
                                       FolderFiles* files) {
    if (depth > kDeepestRecorded) return std::nullopt;
    const auto unread = [&](const std::string& name, bool isFolder) {
        return EntryLeft{std::filesystem::path(prefix + name), isFolder, errno};
    };
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return unread(".", true);
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        const EntryLeft left = unread(".", true);
        ::close(listed);
        return left;
    }
    std::optional<EntryLeft> left;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr) {
            if (errno != 0) left = unread(".", true);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A stopped job waits for no record of its files (a large archive takes seconds).
        if (StopRaised()) {
            errno = ECANCELED;
            left = unread(".", true);
            break;
        }
        struct stat seen {};
        if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            left = unread(name, false);
            break;
        }
        if (seen.st_dev != device) continue;
        if (S_ISREG(seen.st_mode)) {
            (*files)[prefix + name] = IdentityOf(seen);
        } else if (S_ISDIR(seen.st_mode)) {
            const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0) {
                if (errno == ENOENT) continue;
                left = unread(name, true);
                break;
            }
            left = AddFilesBelow(below, device, prefix + name + "/", depth + 1, files);
            ::close(below);
            if (left) break;
        }
    }
    ::closedir(entries);
    return left;
}

struct FolderRecord {
    FolderFiles files;
    std::optional<EntryLeft> unread;
};

FolderRecord FilesBelow(int folder) {
    FolderRecord record;
    struct stat held {};
    if (::fstat(folder, &held) != 0) {
        record.unread = EntryLeft{".", true, errno};
        return record;
    }
    record.unread = AddFilesBelow(folder, held.st_dev, "", 0, &record.files);
    return record;
}

HeldFolder* FolderSpelt(const std::wstring& folder) {
    const std::string spelt = Trimmed(WideToNativeName(folder));
    for (HeldFolder& held : folders()) {
        if (held.spellings.front() == spelt) return &held;
    }
    return nullptr;
}

bool Checked(const HeldFolder& folder) { return folder.known && !folder.unpacking && folder.foreignMet.empty(); }

// The one comparison of a file with the record: whether the file seen (a plain file) is the one
// the job unpacked or wrote under that name below the folder. One of its own files linked or
// moved to another name is another file of the data (a search for "*.cod" would take it for
// the part's), and the link or move changed its mark anyway.
bool IsJobFile(const HeldFolder& folder, const std::string& rest, const struct stat& seen) {
    const auto known = folder.files.find(rest);
    return known != folder.files.end() && known->second == IdentityOf(seen);
}

// Notes the file as foreign where it is none of the job's; under the lock.
void NoteIfForeign(HeldFolder& folder, const std::string& rest, const struct stat& seen) {
    if (!Checked(folder) || IsJobFile(folder, rest, seen)) return;
    folder.foreignMet = folder.spellings.front() + "/" + rest;
}

}  // namespace

bool ReachBelowThroughHeldFolder(const std::wstring& folder) {
    const std::string spelt = Trimmed(WideToNativeName(folder));
    // The folder as its lock was taken: its names as they lie on disk.
    const std::string onDisk = Trimmed(ResolveNoCase(std::filesystem::path(spelt)).string());
    int fd = HeldFolderDescriptor(NativeNameToWide(onDisk));
    if (fd < 0) fd = HeldFolderDescriptor(folder);
    if (fd < 0) {
        // The folder's file system locks no folder: a descriptor of its own, kept to the end.
        fd = ::open(spelt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
    }
    // Only where the system resolves a path through the descriptor to the folder itself.
    const std::string through = "/proc/self/fd/" + std::to_string(fd);
    struct stat held {};
    struct stat reached {};
    if (::fstat(fd, &held) != 0 || ::stat(through.c_str(), &reached) != 0 || !SameFile(held, reached)) return false;
    HeldFolder entry;
    entry.spellings = {spelt};
    entry.through = through;
    entry.fd = fd;
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(spelt.c_str(), nullptr), std::free);
    for (const std::string& other : {onDisk, resolved ? std::string(resolved.get()) : std::string()}) {
        if (!other.empty() && std::find(entry.spellings.begin(), entry.spellings.end(), other) == entry.spellings.end()) {
            entry.spellings.push_back(other);
        }
    }
    std::lock_guard lock(g_lock);
    std::erase_if(folders(), [&](const HeldFolder& known) { return known.spellings.front() == spelt; });
    folders().push_back(std::move(entry));
    return true;
}

std::filesystem::path ThroughHeldFolder(const std::filesystem::path& native) {
    const std::string& path = native.native();
    if (path.empty() || path.front() != '/') return native;
    std::string through;
    std::string rest;
    {
        std::lock_guard lock(g_lock);
        for (HeldFolder& folder : folders()) {
            for (const std::string& spelling : folder.spellings) {
                rest = RestBelow(path, spelling);
                if (rest.empty()) continue;
                if (folder.linkMet.empty()) {
                    const std::string link = LinkOnTheWay(folder.fd, rest);
                    if (!link.empty()) folder.linkMet = folder.spellings.front() + "/" + link;
                }
                through = folder.through;
                break;
            }
            if (!through.empty()) break;
        }
    }
    if (through.empty()) return native;
    return std::filesystem::path(through + "/" + rest);
}

void BeginUnpackingBelowHeldFolder(const std::wstring& folder) {
    std::lock_guard lock(g_lock);
    HeldFolder* held = FolderSpelt(folder);
    if (held == nullptr) return;
    FolderRecord before = FilesBelow(held->fd);
    held->before = std::move(before.files);
    held->beforeUnread = std::move(before.unread);
    held->unpacking = true;
}

std::optional<EntryLeft> KnowUnpackedFiles(const std::wstring& folder) {
    std::lock_guard lock(g_lock);
    HeldFolder* held = FolderSpelt(folder);
    if (held == nullptr) return std::nullopt;
    // A look that failed when the unpacking began leaves nothing to compare the end with.
    FolderRecord now = held->beforeUnread ? FolderRecord{{}, held->beforeUnread} : FilesBelow(held->fd);
    std::optional<EntryLeft> unread = std::move(now.unread);
    const FolderFiles before = std::move(held->before);
    held->before.clear();
    held->beforeUnread.reset();
    held->unpacking = false;
    if (unread) {
        // Without a whole record no file can be told apart: nothing is checked, and the job,
        // told so, uses nothing of the unpacking.
        held->files.clear();
        held->known = false;
        unread->path = std::filesystem::path(held->spellings.front()) / unread->path;
        if (unread->path.filename() == ".") unread->path = unread->path.parent_path();
        return unread;
    }
    // A file is the job's where it stands as the job knew it, or where it changed while the
    // archive ran: one that changed before the unpacking began and stayed so is not.
    FolderFiles files;
    for (const auto& [rest, identity] : now.files) {
        const auto known = held->files.find(rest);
        const auto earlier = before.find(rest);
        const bool kept = held->known && known != held->files.end() && known->second == identity;
        const bool unpacked = earlier == before.end() || !(earlier->second == identity);
        if (kept || unpacked) files.emplace(rest, identity);
    }
    held->files = std::move(files);
    held->known = true;
    return std::nullopt;
}

void KnowOwnFile(const std::filesystem::path& native) {
    std::lock_guard lock(g_lock);
    for (HeldFolder& folder : folders()) {
        for (const std::string& spelling : folder.spellings) {
            const std::string rest = RestBelow(native.native(), spelling);
            struct stat seen {};
            if (rest.empty() || ::fstatat(folder.fd, rest.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(seen.st_mode)) return;
            folder.files[rest] = IdentityOf(seen);
            return;
        }
    }
}

std::string ForeignFileBelowHeldFolder(const std::wstring& folder) {
    std::lock_guard lock(g_lock);
    HeldFolder* held = FolderSpelt(folder);
    if (held == nullptr) return {};
    if (!Checked(*held)) return held->foreignMet;
    for (const auto& known : held->files) {
        const std::string& rest = known.first;
        struct stat seen {};
        if (::fstatat(held->fd, rest.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(seen.st_mode) || !IsJobFile(*held, rest, seen)) {
            held->foreignMet = held->spellings.front() + "/" + rest;
            break;
        }
    }
    return held->foreignMet;
}

// Keeps errno as it came.
static void NoteReadFailure(int error, const std::filesystem::path& native) {
    if (IsSurroundingsCause(error)) FailRead(error, native.native());
    errno = error;
}

int OpenJobFile(const std::filesystem::path& native, int flags, mode_t mode) {
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC, mode);
    // A file the job reads and cannot open for the machine's cause (no descriptors left, no
    // permission, an I/O error) is not missing: the job ends as the surroundings' failure.
    if (fd < 0 && (flags & O_ACCMODE) == O_RDONLY) NoteReadFailure(errno, native);
    if (fd < 0 || (flags & O_ACCMODE) != O_RDONLY || native.native().compare(0, 14, "/proc/self/fd/") != 0) return fd;
    struct stat seen {};
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) return fd;
    std::lock_guard lock(g_lock);
    for (HeldFolder& folder : folders()) {
        const std::string rest = RestBelow(native.native(), folder.through);
        if (rest.empty()) continue;
        NoteIfForeign(folder, rest, seen);
        break;
    }
    return fd;
}

std::optional<std::string> ReadJobFile(const std::filesystem::path& native, int* error) {
    const auto failed = [error](int cause) {
        if (error != nullptr) *error = cause;
        return std::nullopt;
    };
    // Without waiting in the open: a FIFO at the file's name would hold the job there.
    const int fd = OpenJobFile(native, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return failed(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int cause = errno;
        ::close(fd);
        NoteReadFailure(cause, native);
        return failed(cause);
    }
    if (!S_ISREG(info.st_mode)) {
        const int cause = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return failed(cause);
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        const int cause = errno;
        ::close(fd);
        if (got < 0) {
            NoteReadFailure(cause, native);
            return failed(cause);
        }
        if (error != nullptr) *error = 0;
        return bytes;
    }
}

void KnowOwnAttributes(const std::filesystem::path& native, const struct stat& before) {
    std::lock_guard lock(g_lock);
    for (HeldFolder& folder : folders()) {
        for (const std::string& spelling : {folder.through, folder.spellings.front()}) {
            const std::string rest = RestBelow(native.native(), spelling);
            if (rest.empty()) continue;
            struct stat after {};
            const auto known = folder.files.find(rest);
            // Only a file that was the job's before the change stays so after it.
            if (known == folder.files.end() || !(known->second == IdentityOf(before)) ||
                ::fstatat(folder.fd, rest.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(after.st_mode) ||
                !SameFile(before, after) || after.st_size != before.st_size ||
                after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
                return;
            }
            known->second = IdentityOf(after);
            return;
        }
    }
}

int OpenHeldFolder(const std::filesystem::path& native) {
    const std::string spelt = Trimmed(native.string());
    {
        std::lock_guard lock(g_lock);
        for (const HeldFolder& folder : folders()) {
            if (std::find(folder.spellings.begin(), folder.spellings.end(), spelt) != folder.spellings.end()) {
                return ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 3);
            }
        }
    }
    return ::open(spelt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string LinkMetBelowHeldFolder(const std::wstring& folder) {
    const std::string spelt = Trimmed(WideToNativeName(folder));
    std::lock_guard lock(g_lock);
    for (const HeldFolder& held : folders()) {
        if (held.spellings.front() == spelt) return held.linkMet;
    }
    return {};
}

std::string AsSpelt(const std::string& native) {
    if (native.compare(0, 14, "/proc/self/fd/") != 0) return native;
    std::lock_guard lock(g_lock);
    for (const HeldFolder& folder : folders()) {
        if (native == folder.through) return folder.spellings.front();
        const std::string rest = RestBelow(native, folder.through);
        if (!rest.empty()) return folder.spellings.front() + "/" + rest;
    }
    return native;
}

}  // namespace win32
