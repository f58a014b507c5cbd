#pragma once
// Files below a folder that the process holds (see LockFile.h) are reached through the open
// folder, never by its path: another process may move the folder away and put another one of
// the same name in its place, and what a path names then is no longer what the process took.
// NativePath turns a path below such a folder into one that the kernel resolves through the
// folder's descriptor ("/proc/self/fd/<n>/<rest>"), and WidePath turns it back into the path
// as the process spells it, so that messages and logs name the folder as before. The folder
// itself keeps its path: whether it still stands there is asked by path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "win32/FolderTree.h"

namespace win32 {

// From now on every path below the folder (as spelt here, and as the system resolves it) is
// reached through the descriptor of the folder that the process holds, or, where its file
// system locks no folder, through one opened now. False, with nothing changed, when the
// folder cannot be opened or the system offers no way to reach files through a descriptor.
bool ReachBelowThroughHeldFolder(const std::wstring& folder);

// The path through the held folder's descriptor where the native path lies below a folder
// given to ReachBelowThroughHeldFolder; else the path as it is. A symbolic link on its way
// below the folder (a file or folder of it replaced by a link, which may lead out of it) is
// noted for LinkMetBelowHeldFolder.
std::filesystem::path ThroughHeldFolder(const std::filesystem::path& native);

// The first path below the folder (given to ReachBelowThroughHeldFolder) that a path through it
// met as a symbolic link, as the process spells it; empty when none did.
std::string LinkMetBelowHeldFolder(const std::wstring& folder);

// The files the job unpacked into a held folder are known by their identity (device, inode,
// size, modification time and the change time, which every write moves and nobody can set
// back, taken through the folder's descriptor, at any depth below it), and only they are its
// data: a plain file that OpenJobFile opened below the folder and that is not the one unpacked
// under that name (a hard link or a file put in, a file of the job replaced or written after
// the unpacking, also in place with its size and times kept, or linked or moved to another
// name) is noted for ForeignFileBelowHeldFolder, which also looks at every known file again.
// Nothing is checked before the first unpacking, nor during one.
//
// An unpacking into the folder begins (before the job copies the archive there): what stands
// there now is noted, and no path is checked until KnowUnpackedFiles.
void BeginUnpackingBelowHeldFolder(const std::wstring& folder);
// The unpacking has ended: the job's files are those that stand as the job knew them, and
// those that the unpacking made or changed. A file that changed before the unpacking began
// and was not written by it is none of them. Where an entry below the folder could not be
// looked into, then or when the unpacking began, the record is not whole: the entry (its path as
// the process spells it, and the system's error) is returned, and no file is known or checked.
std::optional<EntryLeft> KnowUnpackedFiles(const std::wstring& folder);
// Writes a new file (none may stand at the name) with the bytes and the mode; below a held
// folder it is one of the job's files from now on, where what it holds, read back on the same
// descriptor, is these bytes. 0, or the system's cause.
int WriteOwnFile(const std::filesystem::path& native, std::string_view bytes, mode_t mode);
// Makes a new folder below the native folder: mode 0700, its name the prefix and six characters
// nobody can foresee. Its path, or empty with the system's cause in *error.
//
// These writes (WriteOwnFile, MakeOwnFolder, AddOwnPermissions) are the job's own writes into a
// folder it holds: one that fails there is the machine's failure whatever its cause, kept with
// its path and raising the job's stop (FailWrite), so that it is told with its cause and never
// as faulty data. Outside a held folder they only give the cause.
std::filesystem::path MakeOwnFolder(const std::filesystem::path& parent, const std::string& prefix, int* error);
// The first file below the folder met as none of the job's files, as the process spells it,
// looking also at every file the job knows: one that now stands otherwise at its path (a
// folder or link there, another file, the file changed). Empty while all stand.
std::string ForeignFileBelowHeldFolder(const std::wstring& folder);

// The one place that opens the job's files: opens the native path (as NativePath gives it)
// with the flags (close-on-exec added) and, for a plain file opened for reading below a held
// folder, compares the descriptor (not the path, which may name another file a moment later)
// with the record, noting a foreign file for ForeignFileBelowHeldFolder. The caller reads
// from this descriptor and never opens the path again. -1 with errno as open gives it.
int OpenJobFile(const std::filesystem::path& native, int flags, mode_t mode = 0);
// The whole content of the plain file, read from OpenJobFile's descriptor, which is compared
// with the record once more after the last byte; nothing, with the system's cause in *error
// (where given), when it cannot be opened or read or is no plain file.
std::optional<std::string> ReadJobFile(const std::filesystem::path& native, int* error = nullptr);
// Gives the file (not a link) the permissions too, where it lacks one of them; the change moves
// its change time. A file below a held folder that was the job's before stays so only where
// the bytes read back on the descriptor changed are the ones read before: a write slipped in
// beside the change is no change of the job's. Any other stays foreign. 0, or the system's
// cause.
int AddOwnPermissions(const std::filesystem::path& native, mode_t add);

// A descriptor (close-on-exec) of the folder: a copy of the held one where the native path
// is a spelling of a folder given to ReachBelowThroughHeldFolder, else the folder opened by
// its path; -1 with errno.
int OpenHeldFolder(const std::filesystem::path& native);

// The path as the process spells it where the native path is one that ThroughHeldFolder gave;
// else the path as it is.
std::string AsSpelt(const std::string& native);

}  // namespace win32
