#pragma once
// A folder that one job at a time uses (the program folder, the temporary folder) is held by
// the job from its check to the job's end, on the folder itself: a lock file beside it could
// be removed, replaced or made a link while the job runs, and let a second job in.
#include <optional>

#include "afx/CString.h"

// The catalogue's rows for a folder the job could not take: one another job holds (its
// argument: the folder), and one that cannot be locked (the folder, the lock file or folder
// that was tried, and the cause).
struct JobFolderRefusalRows {
    int inUse = 0;
    int notLocked = 0;
};

// Takes the folder itself for the rest of the process: the message why the job may not use
// it, or nothing once the job holds it (also when it took it before and it still stands at its
// path). Only where its file system says that it locks no folder does the lock file given
// stand in for it; every other failure (no descriptor left, no right to the folder) is a
// refusal, and the caller must not start on the folder. named is the folder as the messages
// name it.
std::optional<CString> JobFolderHoldRefusal(const CString& folder, const CString& lockFile, const CString& named,
                                            const JobFolderRefusalRows& rows);
