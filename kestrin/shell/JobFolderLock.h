#pragma once
// A folder that one job at a time uses (the program folder, the temporary folder) is held by
// the job from its check to the job's end, on the folder itself: a lock file beside it could
// be removed, replaced or made a link while the job runs, and let a second job in.
#include "afx/CString.h"
#include "win32/LockFile.h"

struct JobFolderHold {
    win32::LockFileOutcome outcome = win32::LockFileOutcome::Failed;  // never Unsupported
    int error = 0;     // errno of a failure
    CString lockFile;  // the lock file that stood in for the folder, or the folder
};

// Takes the folder itself. Only where its file system says that it locks no folder does the
// lock file given stand in for it; every other failure (no descriptor left, no right to the
// folder) is Failed, and the caller must not start on the folder.
JobFolderHold HoldJobFolder(const CString& folder, const CString& lockFile);
