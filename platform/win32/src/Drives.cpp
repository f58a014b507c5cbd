/*
 * Builds the list of drives, each a root folder that ends in a slash with a Windows drive type,
 * from a file named by KESTRIN_DRIVES or else from /proc/self/mountinfo. The list is read afresh
 * on every query, and a drive's number is its place in the list, counted from one, so numbers hold
 * only while the table keeps its order. The Windows-style entry points at the end (drive strings,
 * drive type, current and changed drive) all go through ListDrives. DiskPlaces reads the same
 * mount table once and maps an absolute path to the device and the folder inside that device's
 * file system.
 */
#include "win32/Drives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "afx/OneLine.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/LastError.h"
#include "win32/TextLines.h"

namespace win32 {
namespace {

// Gives every root a trailing slash so that "/mnt" and "/mnt/" compare equal; an empty path
// becomes "/".
std::wstring RootOf(std::wstring path) {
    if (path.empty() || path.back() != L'/') path += L'/';
    return path;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A mount point of the mount table: "\040" and the like stand for the octal code of a byte.
std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash; a shorter or non-octal run is copied byte by
        // byte, so "a\040b" becomes "a b" but "a\04" stays as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// Bytes that no drive root may hold: a zero would end the root early in the list of roots,
// and other control characters would break the lines that show it.
bool HasControl(std::string_view text) {
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// What the drive list passes over is told on stderr, each fault once per process (the list
// is read again for every drive question).
void Report(const std::string& text) {
    // The set lives for the whole process, so a message is printed at most once; the mutex keeps
    // concurrent callers from racing on it.
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard guard(lock);
    // The table's path is the environment's: it is shown on one line.
    if (told.insert(text).second) std::fprintf(stderr, "%s\n", afx::OneLineUtf8(text).c_str());
}

// A missing or unreadable file, or any first character other than '1', counts as not removable.
bool ReadFlag(const std::string& path) {
    std::ifstream in(path);
    char flag = '0';
    return in >> flag && flag == '1';
}

// A partition carries no flag of its own: its disk, one level up, does.
bool IsRemovableDevice(const std::string& device) {
    // Major number 0 belongs to file systems with no block device behind them, so no sysfs entry
    // is looked for.
    if (device.empty() || device.rfind("0:", 0) == 0) return false;
    const std::string base = "/sys/dev/block/" + device;
    // The disk's flag one level up is used when the partition has none, e.g. 8:1 falls back to its
    // disk's removable file.
    return ReadFlag(base + "/removable") || ReadFlag(base + "/../removable");
}

// The first mount on a point keeps its place in the list, and so its drive number; only its type
// takes the later mount's value.
void Add(std::vector<Drive>* drives, Drive drive) {
    // A later mount on the same point hides the earlier one.
    for (auto& known : *drives) {
        if (known.root == drive.root) {
            known.type = drive.type;
            return;
        }
    }
    drives->push_back(std::move(drive));
}

// A line of /proc/self/mountinfo: "id parent major:minor root mountpoint options [tags] - type source ...".
struct MountLine {
    std::string id;
    std::string device;   // major:minor
    std::string root;     // the folder of the file system that the mount shows
    std::string point;
    std::string type;
};

// Calls `use` with each line of the system's mount table, in its order; false (error set) when
// the table cannot be read.
template <typename Use>
bool ForEachMount(int* error, Use use) {
    std::ifstream in("/proc/self/mountinfo");
    // An unreadable table with errno left at zero still reports ENOENT, so callers never see a
    // zero error with a false result.
    if (!in) {
        *error = errno != 0 ? errno : ENOENT;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // The optional tags begin after the six fixed fields, so the search for the "-" separator
        // starts there; the file system type is the word after it.
        std::size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") ++dash;
        // Lines too short to hold a mount point, or with nothing after the separator, are passed
        // over.
        if (words.size() < 5 || dash + 1 >= words.size()) continue;
        use(MountLine{words[0], words[2], Unescape(words[3]), Unescape(words[4]), words[dash + 1]});
    }
    return true;
}

// True when the path is the folder or lies below it, by their texts.
bool AtOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // lexically_relative yields "." for the folder itself and a path starting with ".." for
    // anything outside, so "/mntx" is not below "/mnt" although its text starts the same.
    const std::filesystem::path below = path.lexically_relative(folder);
    return !below.empty() && *below.begin() != "..";
}

bool ReadMountInfo(std::vector<Drive>* drives, int* error) {
    return ForEachMount(error, [&](const MountLine& mount) {
        // Such a mount is passed over without a report, unlike a bad line of the drives file.
        if (HasControl(mount.point)) return;   // no drive root can show it
        Add(drives, Drive{RootOf(NativeNameToWide(mount.point)),
                          DriveTypeOf(Utf8ToWide(mount.type), IsRemovableDevice(mount.device))});
    });
}

// Each line is "kind path"; blank lines, lines starting with '#' and lines with a kind but no path
// are passed over.
bool ReadDrivesFile(const std::string& file, std::vector<Drive>* drives, int* error) {
    // Cleared so that the error recorded after a failed read comes from that read and not from an
    // earlier call.
    errno = 0;
    std::optional<std::vector<std::string>> lines = ReadTextLines(file);
    if (!lines) {
        *error = errno != 0 ? errno : ENOENT;
        return false;
    }
    const std::filesystem::path base = std::filesystem::path(file).parent_path();
    int number = 0;
    for (std::string& line : *lines) {
        ++number;
        while (!line.empty() && IsBlank(line.back())) line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) ++start;
        if (start == line.size() || line[start] == '#') continue;
        std::size_t end = start;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        std::size_t pathStart = end;
        while (pathStart < line.size() && IsBlank(line[pathStart])) ++pathStart;
        if (pathStart == line.size()) continue;
        if (HasControl(line.substr(start, end - start)) || HasControl(line.substr(pathStart))) {
            Report("KESTRIN_DRIVES: line " + std::to_string(number) + " of " + file +
                   " holds a zero or another control character and is skipped");
            continue;
        }
        const std::wstring kind = Utf8ToWide(line.substr(start, end - start));
        std::filesystem::path point(line.substr(pathStart));
        // A relative path is taken from the folder of the file, e.g. "fixed data" in /etc/d/drives
        // gives /etc/d/data/.
        if (point.is_relative()) point = base / point;
        // The kind names the type directly: "cdrom" or "network" pick those types, "removable"
        // gives a removable drive, any other word a fixed one.
        Add(drives, Drive{RootOf(WidePath(point.lexically_normal())), DriveTypeOf(kind, kind == L"removable")});
    }
    return true;
}

}  // namespace

// Optical and network file system names decide the type before the removable flag is looked at, so
// a removable disk holding iso9660 is a CD-ROM drive.
UINT DriveTypeOf(std::wstring_view type, bool removable) {
    if (type == L"iso9660" || type == L"udf" || type == L"cdrom") return DRIVE_CDROM;
    if (type == L"cifs" || type == L"smb3" || type == L"smbfs" || type == L"nfs" || type == L"nfs4" ||
        type == L"fuse.sshfs" || type == L"sshfs" || type == L"network") {
        return DRIVE_REMOTE;
    }
    return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool ListDrives(std::vector<Drive>* drives, int* error) {
    drives->clear();
    int ignored = 0;
    // The error pointer may be null; a local then takes the reason so the report and SetLastError
    // still have one.
    int* reason = error ? error : &ignored;
    *reason = 0;
    errno = 0;
    const char* file = std::getenv("KESTRIN_DRIVES");
    // An empty KESTRIN_DRIVES counts as unset and the mount table is read.
    const bool read = file && *file ? ReadDrivesFile(file, drives, reason) : ReadMountInfo(drives, reason);
    if (!read) {
        const std::string table = file && *file ? "KESTRIN_DRIVES: the drive table " + std::string(file)
                                                : std::string("drives: the system's mount table");
        Report(table + " cannot be read (" + std::strerror(*reason) + "); no drive is listed");
        // A failed read drops whatever lines were added before the failure, so callers see an
        // empty list.
        drives->clear();
        SetLastError(static_cast<DWORD>(*reason));
    }
    return read;
}

// Looks the root up in a freshly read list: with "/" and "/boot/" listed, "/boot" gives 2; an
// empty or unknown root gives 0.
int DriveNumber(std::wstring_view root) {
    if (root.empty()) return 0;
    const std::wstring wanted = RootOf(std::wstring(root));
    std::vector<Drive> drives;
    ListDrives(&drives);
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (drives[i].root == wanted) return static_cast<int>(i + 1);
    }
    return 0;
}

std::wstring DriveRoot(int drive) {
    std::vector<Drive> drives;
    ListDrives(&drives);
    // Numbers below 1 or past the end of the list give an empty root.
    if (drive < 1 || static_cast<std::size_t>(drive) > drives.size()) return std::wstring();
    return drives[static_cast<std::size_t>(drive - 1)].root;
}

// Prefers the mount on "/", then the first fixed drive, and falls back to "/" even when no drive
// is listed.
std::wstring SystemDriveRoot() {
    std::vector<Drive> drives;
    ListDrives(&drives);
    for (const auto& drive : drives) {
        if (drive.root == L"/") return drive.root;
    }
    for (const auto& drive : drives) {
        if (drive.type == DRIVE_FIXED) return drive.root;
    }
    return L"/";
}

// A new DiskPlaces is built for each call, so the mount table is read once per path asked about.
std::optional<DiskPlace> PlaceOnDisk(const std::filesystem::path& path) { return DiskPlaces().Of(path); }

DiskPlaces::DiskPlaces() {
    int error = 0;
    // m_read keeps whether the table could be read; Of gives no place when it could not.
    m_read = ForEachMount(&error, [&](const MountLine& mount) {
        m_mounts.push_back(Mount{mount.id, mount.device, mount.root, mount.point});
    });
}

std::optional<DiskPlace> DiskPlaces::Of(const std::filesystem::path& path) const {
    namespace fs = std::filesystem;
    if (!path.is_absolute()) return std::nullopt;
    fs::path existing = path.lexically_normal();
    // Drops a trailing slash, so "/a/b/" is looked up as "/a/b", while "/" stays as it is.
    if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
    fs::path rest;
    struct statx st {};
    // Climbs to the nearest folder that exists and collects the missing tail: for "/mnt/x/new/f"
    // with no "new", existing becomes "/mnt/x" and rest "new/f".
    while (::statx(AT_FDCWD, existing.c_str(), 0, STATX_MNT_ID, &st) != 0) {
        if (existing == existing.root_path()) return std::nullopt;
        rest = existing.filename() / rest;
        existing = existing.parent_path();
    }
    // The mount that shows the folder; where the kernel does not number it, the last mount on
    // the longest mount point above the path (it hides those before it).
    const bool numbered = (st.stx_mask & STATX_MNT_ID) != 0;
    // The kernel's mount id as text, to compare with the first field of each mountinfo line.
    const std::string number = std::to_string(st.stx_mnt_id);
    const Mount* shown = nullptr;
    for (const Mount& mount : m_mounts) {
        if (numbered ? mount.id != number : !AtOrBelow(existing, mount.point)) continue;
        // Only a strictly longer point wins over the one found, so of equal points the later
        // mount, which hides the earlier, is chosen.
        if (!numbered && shown && shown->point.size() > mount.point.size()) continue;
        shown = &mount;
    }
    if (!m_read || !shown || !AtOrBelow(existing, shown->point)) return std::nullopt;
    // Joins the mount's own root with the path below the mount point: a mount of "/srv" shown at
    // "/data" maps "/data/a/new" to "/srv/a/new".
    fs::path inside = (fs::path(shown->root) / existing.lexically_relative(shown->point) / rest).lexically_normal();
    if (!inside.has_filename() && inside.has_relative_path()) inside = inside.parent_path();
    return DiskPlace{shown->device, inside};
}

}  // namespace win32

// Lays the roots out one after another, each ended by a zero, with a final zero after the last:
// "/" and "/boot/" make "/\0/boot/\0\0", ten characters. When the buffer is absent or too short
// the full length with the last zero is returned; on success the length without it, here 9.
DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer) {
    std::vector<win32::Drive> drives;
    if (!win32::ListDrives(&drives)) return 0;
    std::wstring list;
    for (const auto& drive : drives) {
        list += drive.root;
        list += L'\0';
    }
    const auto needed = static_cast<DWORD>(list.size() + 1);
    if (!buffer || bufferLength < needed) return needed;
    std::wmemcpy(buffer, list.c_str(), list.size() + 1);
    return needed - 1;
}

UINT GetDriveTypeW(LPCWSTR root) {
    if (!root || !*root) return DRIVE_NO_ROOT_DIR;
    std::vector<win32::Drive> drives;
    win32::ListDrives(&drives);
    // RootOf lets "/mnt" match the listed "/mnt/"; an unreadable list simply matches nothing.
    const std::wstring wanted = win32::RootOf(root);
    for (const auto& drive : drives) {
        if (drive.root == wanted) return drive.type;
    }
    return DRIVE_NO_ROOT_DIR;
}

int _getdrive() {
    std::error_code ec;
    std::wstring here = win32::WidePath(win32::CurrentFolder(ec));
    if (ec) return 0;
    // The slash keeps "/bootx" from matching "/boot/" as a prefix, and lets the current folder
    // "/boot" match its own root.
    here = win32::RootOf(here);
    std::vector<win32::Drive> drives;
    win32::ListDrives(&drives);
    int best = 0;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::wstring& root = drives[i].root;
        // The longest root that starts the current folder wins: in "/boot/grub", with "/" as drive
        // 1 and "/boot/" as drive 2, the result is 2.
        if (root.size() > bestLength && here.compare(0, root.size(), root) == 0) {
            best = static_cast<int>(i + 1);
            bestLength = root.size();
        }
    }
    return best;
}

int _chdrive(int drive) {
    const std::wstring root = win32::DriveRoot(drive);
    if (root.empty()) {
        // An unknown drive number is reported as ENODEV before any change of folder is tried.
        win32::SetLastError(ENODEV);
        return -1;
    }
    std::error_code ec;
    std::filesystem::current_path(win32::NativePath(root), ec);
    if (ec) {
        win32::SetLastError(static_cast<DWORD>(ec.value()));
        return -1;
    }
    return 0;
}
