#include "kestrin/shell/JobFolderLock.h"

#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/MessageText.h"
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
    // A lock file the file system cannot lock either holds nothing.
    return MessageText(LoadCatalogueRow(rows.notLocked), named, tried,
                       CString(win32::SystemErrorText(static_cast<DWORD>(lock.error))));
}
