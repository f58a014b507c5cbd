#include "win32/HeldFolderPaths.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/LockFile.h"

namespace win32 {
namespace {

// A folder whose files are reached through its descriptor, under each spelling of its path.
struct HeldFolder {
    std::vector<std::string> spellings;   // without a trailing "/"; the first one is the process's own
    std::string through;                  // "/proc/self/fd/<n>"
    int fd = -1;
    std::string linkMet;                  // the first link met below it, as the process spells it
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
    HeldFolder entry{{spelt}, through, fd, {}};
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
    std::lock_guard lock(g_lock);
    for (HeldFolder& folder : folders()) {
        for (const std::string& spelling : folder.spellings) {
            const std::string rest = RestBelow(path, spelling);
            if (rest.empty()) continue;
            if (folder.linkMet.empty()) {
                const std::string link = LinkOnTheWay(folder.fd, rest);
                if (!link.empty()) folder.linkMet = folder.spellings.front() + "/" + link;
            }
            return std::filesystem::path(folder.through + "/" + rest);
        }
    }
    return native;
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
