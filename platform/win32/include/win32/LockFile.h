#pragma once
// A lock file (or folder) that one process at a time holds, as a file opened without sharing is on the
// platform the system was made for. The holder keeps it until the process ends, however it
// ends: the system releases it then, also after a kill. Programs that the holder starts never
// hold it.
#include <filesystem>
#include <string>

namespace win32 {

enum class LockFileOutcome {
    Held,           // this process holds the lock (also when it took it before)
    HeldElsewhere,  // another process holds it
    Unsupported,    // the file system locks no such file or folder; error says how it said so
    Failed,         // the file cannot be opened or locked; error says why
};

struct LockFileResult {
    LockFileOutcome outcome = LockFileOutcome::Failed;
    int error = 0;  // errno of a failure; 0 otherwise
};

// Takes the lock on the plain file at the path (created when missing, never truncated) for
// the rest of the process, without waiting for another holder. Anything else at the path is
// Failed, never followed nor waited on: a link (ELOOP), a folder (EISDIR), a FIFO, socket or
// device (ENXIO). So is a file taken before that no longer stands at its path (removed and
// made again, replaced by a link): ESTALE.
LockFileResult HoldLockFile(const std::wstring& path);

// Takes the lock on the file that the path names now, by what it is: links at the path are
// followed, so every name of one file (a link, a hard link, another path to its folder) meets
// one lock, and a file that this process holds already is Held. A file created empty when
// nothing stands there. Held for the rest of the process, also after the file is moved away or
// another file takes its path (which is then locked by a call of its own). A folder (EISDIR),
// FIFO, socket or device (ENXIO) at the path is Failed, never waited on.
LockFileResult HoldFileItself(const std::wstring& path);

// The file that HoldFileItself took has moved to the path (a previous log to its backup's
// name): it is no longer the file at its old path, and its lock goes, so that another name of
// it (a station whose log is a hard link to that backup) is not met as held. A file this
// process holds as new (HoldNewFile, HoldOpenFile) stays held.
void ReleaseMovedFile(const std::wstring& path);

// The file the job is to write at the path from now on: one created there now (never through
// a link), or one this process holds as new already. Anything else that stands there by now (a
// link, another file put there or hard linked, the process's own earlier file moved away and
// linked back, a FIFO) is neither followed, written nor taken: HeldElsewhere where another
// process holds it, else Failed with EEXIST. Held for the rest of the process.
LockFileResult HoldNewFile(const std::wstring& path);

// Takes the lock of HoldFileItself on the file open at the descriptor, whatever stands at its
// path by now: Held when this process holds that file as new already (HoldNewFile); a file that
// the caller's open created is taken now; any other is HeldElsewhere where another process
// holds it, else Failed (EEXIST). Anything but a plain file is Failed (EISDIR, ENXIO). The descriptor stays the caller's; the lock is kept on a descriptor of its
// own for the rest of the process.
LockFileResult HoldOpenFile(int fd, bool created);

// Takes the lock on the folder itself, never on a file created in its place. A folder that
// cannot be opened (missing, not a folder, no descriptor left) is Failed; so is one taken
// before that no longer stands at its path (removed and made again, replaced by a link):
// error ESTALE.
LockFileResult HoldFolderLock(const std::wstring& folder);

// The descriptor of the folder that this process holds by HoldFolderLock, or -1.
int HeldFolderDescriptor(const std::wstring& folder);

// Whether another process holds the open folder as HoldFolderLock holds one (a folder this
// process holds is not another's). It looks without waiting, and takes nothing that a holder
// would meet but for that instant.
bool FolderHeldElsewhere(int folder);

// The nearest folder above the folder (the folder itself left out, links on the way
// resolved) that another process holds; empty when there is none.
std::filesystem::path FolderHeldAbove(const std::filesystem::path& folder);

}  // namespace win32
