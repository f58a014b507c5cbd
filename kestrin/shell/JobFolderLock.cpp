#include "kestrin/shell/JobFolderLock.h"

#include <sys/stat.h>

#include <cerrno>

#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/MessageText.h"
#include "win32/FileName.h"
#include "win32/LastError.h"
#include "win32/LockFile.h"

std::optional<CString> JobFolderHoldRefusal(const CString& folder, const CString& lockFile, const CString& named,
                                            const JobFolderRefusalRows& rows) {
    CString tried = folder;
    win32::LockFileResult lock = win32::HoldFolderLock(folder.str());
    if (lock.outcome == win32::LockFileOutcome::Unsupported) {
        tried = lockFile;
        lock = win32::HoldLockFile(lockFile.str());
    }
    if (lock.outcome == win32::LockFileOutcome::Held) return std::nullopt;
    if (lock.outcome == win32::LockFileOutcome::HeldElsewhere) return MessageText(LoadCatalogueRow(rows.inUse), named);
    // A folder that is not there could not be made where the job made its folders (which
    // passes over a level it cannot make): that failure, not its absence, is the cause.
    int cause = lock.error;
    if (cause == ENOENT && ::mkdir(win32::NativePath(folder.str()).c_str(), 0777) != 0 && errno != EEXIST &&
        errno != ENOENT) {
        cause = errno;
    }
    // A lock file the file system cannot lock either holds nothing.
    return MessageText(LoadCatalogueRow(rows.notLocked), named, tried,
                       CString(win32::SystemErrorText(static_cast<DWORD>(cause))));
}
