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
#include <sys/sysmacros.h>
#include <string_view>
#include <tuple>
#include <utility>
#include <unistd.h>
#include <vector>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/LockFile.h"
#include "win32/Stop.h"
#include "SameFile.h"
#include "SameMount.h"

namespace win32 {
namespace {

// What tells a file apart from every other: where it lies on disk, and a mark that no write
// can keep. The change time moves with every write, truncation, link, rename and change of
// attributes, and nobody but the kernel sets it: a copy that keeps the size and puts the
// modification time back (cp -p) still moves it. The job's own change of a file's attributes,
// and a file it writes itself, are taken into the record only where the bytes read back on the
// same descriptor are the ones it knew (AddOwnPermissions, WriteOwnFile): a change slipped in
// beside the job's own also moves the change time, and only the bytes tell the two apart.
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
std::optional<EntryLeft> AddFilesBelow(int folder, const MountMark& mount, const std::string& prefix, int depth,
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
        // Another mount below is none of the job's; a file of the folder's own mount may carry
        // another device (an overlay's layer), which only the mount's identity tells.
        if (MountMark mark; major(seen.st_dev) != mount.devMajor || minor(seen.st_dev) != mount.devMinor) {
            if (!MountMarkAt(folder, name.c_str(), &mark)) {
                if (errno == ENOENT) continue;
                left = unread(name, false);
                break;
            }
            if (!SameMount(mount, mark)) continue;
        }
        if (S_ISREG(seen.st_mode)) {
            (*files)[prefix + name] = IdentityOf(seen);
        } else if (S_ISDIR(seen.st_mode)) {
            const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0) {
                if (errno == ENOENT) continue;
                left = unread(name, true);
                break;
            }
            left = AddFilesBelow(below, mount, prefix + name + "/", depth + 1, files);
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
    MountMark held;
    if (!MountMarkAt(folder, "", &held)) {
        record.unread = EntryLeft{".", true, errno};
        return record;
    }
    record.unread = AddFilesBelow(folder, held, "", 0, &record.files);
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

// Compares the plain file open on the descriptor with the record, where the native path (as
// NativePath gives it) lies below a held folder, and notes it as foreign where it is none of
// the job's.
void LookAtOpenedFile(const std::filesystem::path& native, int fd) {
    if (native.native().compare(0, 14, "/proc/self/fd/") != 0) return;
    struct stat seen {};
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) return;
    std::lock_guard lock(g_lock);
    for (HeldFolder& folder : folders()) {
        const std::string rest = RestBelow(native.native(), folder.through);
        if (rest.empty()) continue;
        NoteIfForeign(folder, rest, seen);
        break;
    }
}

// The whole content of the file open on the descriptor, from its first byte: 0, or the
// system's cause.
int ReadWhole(int fd, std::string* bytes) {
    bytes->clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes->size()));
        if (got > 0) {
            bytes->append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

// The held folder and the rest below it where the native path (through the folder, or as the
// process spells it) lies below one; under the lock.
std::pair<HeldFolder*, std::string> PlaceBelow(const std::filesystem::path& native) {
    for (HeldFolder& folder : folders()) {
        for (const std::string& spelling : {folder.through, folder.spellings.front()}) {
            std::string rest = RestBelow(native.native(), spelling);
            if (!rest.empty()) return {&folder, std::move(rest)};
        }
    }
    return {nullptr, {}};
}

// The file the job itself has just changed or written, open on the descriptor: from here on
// it is known as it stands now, where what it holds is what the job meant (`meant`) and it did
// not change while that was read back. A write slipped in beside the job's own, even one that
// kept the size and the modification time, left other bytes or moved the mark meanwhile; a
// file that was none of the job's before the change (`was`, where given) stays so.
bool AdoptWhereItHolds(const std::filesystem::path& native, int fd, const std::string& meant,
                       const std::optional<FileIdentity>& was) {
    struct stat first {};
    struct stat second {};
    std::string held;
    if (::fstat(fd, &first) != 0 || !S_ISREG(first.st_mode) || ReadWhole(fd, &held) != 0 || held != meant ||
        ::fstat(fd, &second) != 0 || !(IdentityOf(first) == IdentityOf(second))) {
        return false;
    }
    std::lock_guard lock(g_lock);
    auto [folder, rest] = PlaceBelow(native);
    if (folder == nullptr) return false;
    if (was) {
        const auto known = folder->files.find(rest);
        if (known == folder->files.end() || !(known->second == *was)) return false;
    }
    folder->files[rest] = IdentityOf(second);
    return true;
}

// A write below a held folder that failed: the job writes there only new files of its own, in
// a folder it made and holds, so whatever the cause (a full disk, no right, no descriptor, a
// name taken by something put there), the machine failed, not the data. The cause, as given.
int NoteWriteFailure(int error, const std::filesystem::path& native) {
    bool below = false;
    {
        std::lock_guard lock(g_lock);
        below = PlaceBelow(native).first != nullptr;
    }
    if (below) FailWrite(error != 0 ? error : EIO, native.native());
    return error;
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
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY) LookAtOpenedFile(native, fd);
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
    const int cause = ReadWhole(fd, &bytes);
    // Once more after the last byte: a write in place while the job read (the file then
    // removed, so that the gate finds nothing at its name) left bytes that are not the job's.
    if (cause == 0) LookAtOpenedFile(native, fd);
    ::close(fd);
    if (cause != 0) {
        NoteReadFailure(cause, native);
        return failed(cause);
    }
    if (error != nullptr) *error = 0;
    return bytes;
}

std::filesystem::path MakeOwnFolder(const std::filesystem::path& parent, const std::string& prefix, int* error) {
    std::string pattern = (parent / (prefix + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = NoteWriteFailure(errno, parent / prefix);
        return {};
    }
    *error = 0;
    return pattern;
}

namespace {

int AddPermissionsOnce(const std::filesystem::path& native, mode_t add) {
    // Opened to be read where it can be, else only to be named: a file without the right to
    // read it is what this change may mend.
    bool readable = true;
    int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return errno;
    const auto ended = [fd](int cause) {
        ::close(fd);
        return cause;
    };
    struct stat before {};
    if (::fstat(fd, &before) != 0) return ended(errno);
    // A file that has them already is left as it is: a change would move its change time.
    if ((before.st_mode & add) == add) return ended(0);
    // The bytes the job knew, where the file is its own: read before the change, from a file
    // that did not change while they were read.
    std::optional<FileIdentity> was;
    std::string known;
    if (S_ISREG(before.st_mode)) {
        std::lock_guard lock(g_lock);
        auto [folder, rest] = PlaceBelow(native);
        if (folder != nullptr && Checked(*folder) && IsJobFile(*folder, rest, before)) was = IdentityOf(before);
    }
    struct stat read {};
    if (was && readable && (ReadWhole(fd, &known) != 0 || ::fstat(fd, &read) != 0 || !(IdentityOf(read) == *was))) {
        was.reset();
    }
    const mode_t mode = (before.st_mode & 07777) | add;
    const int changed = readable ? ::fchmod(fd, mode)
                                 : ::fchmodat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), mode, 0);
    if (changed != 0) return ended(errno);
    if (!was) return ended(0);
    if (readable) {
        AdoptWhereItHolds(native, fd, known, was);
        return ended(0);
    }
    // Unreadable before the change (a job not run by root, its owner without the right to
    // read): no bytes to compare, so it stays the job's where place, size and modification time
    // stayed.
    struct stat after {};
    if (::fstat(fd, &after) == 0 && S_ISREG(after.st_mode) && SameFile(before, after) &&
        after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
        std::lock_guard lock(g_lock);
        auto [folder, rest] = PlaceBelow(native);
        if (folder != nullptr) {
            const auto entry = folder->files.find(rest);
            if (entry != folder->files.end() && entry->second == *was) entry->second = IdentityOf(after);
        }
    }
    return ended(0);
}

}  // namespace

int AddOwnPermissions(const std::filesystem::path& native, mode_t add) {
    const int cause = AddPermissionsOnce(native, add);
    return cause == 0 ? 0 : NoteWriteFailure(cause, native);
}

int WriteOwnFile(const std::filesystem::path& native, std::string_view bytes, mode_t mode) {
    // A new file only: whatever stands at the name (a link, a FIFO, a file put there) is
    // neither followed, waited on nor cut.
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return NoteWriteFailure(errno, native);
    const auto ended = [fd, &native](int cause) {
        ::close(fd);
        return cause == 0 ? 0 : NoteWriteFailure(cause, native);
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return ended(put < 0 ? errno : EIO);
        at += static_cast<std::size_t>(put);
    }
    if (::fchmod(fd, mode) != 0) return ended(errno);
    AdoptWhereItHolds(native, fd, std::string(bytes), std::nullopt);
    return ended(0);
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
