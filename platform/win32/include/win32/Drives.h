#pragma once
// Drives as the system knows them, on a system without drive letters: a drive is a mount
// point of the system's mount table, with its kind taken from the file-system type
// (iso9660, udf: CD-ROM; cifs, smb3, smbfs, nfs, nfs4, sshfs: network) or from the device
// (a removable block device: removable); every other mount is fixed.
//
// KESTRIN_DRIVES names a file that replaces the mount table, so that a test or a demo can
// lay out its drives in an ordinary folder. One drive per line, "<kind> <mount point>":
// the kind is a file-system type as above or one of "cdrom", "removable", "network",
// "fixed"; the rest of the line is the mount point. Blank lines and lines starting with
// "#" are passed over.
//
// A drive root is the mount point ending in "/"; a drive number is the drive's place in the
// list, counted from 1. The root's fixed drive, the one the system calls "C", is the mount
// of "/" when the list has it, else the first fixed drive of the list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "afx/Types.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

// The drive roots, each closed by a zero, the list by a second zero. Returns the length
// written without the last zero; when the buffer (length in characters) is too small,
// writes nothing and returns the length needed, the last zero included. 0 when the mount
// table cannot be read (GetLastError tells why).
DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);
// The kind of the drive with that root (with or without its closing "/");
// DRIVE_NO_ROOT_DIR for a root that is no drive of the list.
UINT GetDriveTypeW(LPCWSTR root);
// The number of the drive that holds the current directory (the longest mount point
// above it); 0 when none does.
int _getdrive();
// Makes the drive's mount point the current directory: 0, or -1 when there is no such
// drive or its mount point cannot be entered.
int _chdrive(int drive);

namespace win32 {

struct Drive {
    std::wstring root;   // the mount point, ending in "/"
    UINT type = DRIVE_FIXED;
};

// The drives in the mount table's order. False when the table cannot be read; error is
// then the system's error number.
bool ListDrives(std::vector<Drive>* drives, int* error = nullptr);
// The kind of a file-system type; removable tells whether the device is removable.
UINT DriveTypeOf(std::wstring_view fileSystemType, bool removable);
// The drive number of a root; 0 for none.
int DriveNumber(std::wstring_view root);
// The root of a drive number; empty for none.
std::wstring DriveRoot(int drive);
// The root of the drive that the system calls "C"; "/" when the list names none.
std::wstring SystemDriveRoot();

// Where a folder lies on disk: its file system and its path inside that file system. A bind
// mount shows a folder of a file system at another place as well; both places have one
// DiskPlace, and a folder inside the one is inside the other.
struct DiskPlace {
    std::string device;              // the file system's "major:minor"
    std::filesystem::path inside;    // from the file system's root
    bool operator==(const DiskPlace&) const = default;
};

// The place of an absolute path whose links are resolved; a part at its end that is not there
// lies where the folder above it does. Nothing when the system's mount table cannot tell. Always
// the system's own table, whatever KESTRIN_DRIVES says.
std::optional<DiskPlace> PlaceOnDisk(const std::filesystem::path& path);

// The places of several paths by one reading of the system's mount table, for a check that
// compares many folders: each PlaceOnDisk reads the whole table anew. Every path is placed as
// PlaceOnDisk places it while the table stands as it was read; a path on a mount that is newer
// than the reading has no place (the kernel numbers every mount it makes anew).
class DiskPlaces {
public:
    DiskPlaces();
    std::optional<DiskPlace> Of(const std::filesystem::path& path) const;

private:
    struct Mount {
        std::string id;
        std::string device;
        std::string root;
        std::string point;
    };
    bool m_read = false;
    std::vector<Mount> m_mounts;
};

}  // namespace win32
