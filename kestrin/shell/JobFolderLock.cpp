#include "kestrin/shell/JobFolderLock.h"

JobFolderHold HoldJobFolder(const CString& folder, const CString& lockFile) {
    win32::LockFileResult lock = win32::HoldFolderLock(folder.str());
    if (lock.outcome != win32::LockFileOutcome::Unsupported) return {lock.outcome, lock.error, folder};
    lock = win32::HoldLockFile(lockFile.str());
    // A lock file the file system cannot lock either holds nothing.
    const auto outcome = lock.outcome == win32::LockFileOutcome::Unsupported ? win32::LockFileOutcome::Failed
                                                                             : lock.outcome;
    return {outcome, lock.error, lockFile};
}
