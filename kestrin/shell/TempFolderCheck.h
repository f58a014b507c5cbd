#pragma once
// The check that keeps the job's temporary folder a folder of its own. The job empties that
// folder and unpacks archives into it, so it must hold nothing that the job or anyone else
// keeps, and it must not lie in a folder whose files the job reads as data or keeps at any
// depth: an archive unpacked there would mix with them, and the emptying would delete them.
#include <optional>

#include "afx/CString.h"

class CKestrinApp;

// Why m_sTempPath may not be the job's temporary folder, or nothing when it may. Folders are
// compared by their names and by where they lie on disk (their file system and the path inside
// it), so a bind mount of a folder counts as that folder, and a folder below it as a folder
// below that folder. It may not
// when it is empty or relative; when it, or a folder between it and the workshop system's
// temporary root, is a link; when it is not strictly below that root (when the root is
// known); when it is, holds or lies inside a folder whose files the job reads as data or
// keeps: the vehicle data folders of every data source (the hard disk's, the CD-ROM's and USB
// drives', the workshop tablet's network resource, the online folder), the -t: transfer folder
// of the command line, the outbox, the ECU description folders and the runtime's gbf and driver
// folders; or when it is or holds a folder whose own files the job or others keep: the
// program's folders (the program, its ini, log, .mod and thesaurus files), the workshop
// system's folders (its ini's, its log root), the working folder, the system's temporary
// folders and the home folder; or when it lies in, or holds, a folder that another job holds
// (its program folder or its temporary folder).
std::optional<CString> TempFolderRefusal(const CKestrinApp& app);

// Takes m_sTempPath for this job, as the program folder is taken (see JobFolderLock.h), and
// keeps it to the process's end: the message why the job may not use it (another job holds
// it, or it cannot be locked), or nothing once the job holds it. The lock file that stands in
// where the file system locks no folders lies beside the folder: "<folder>.lock".
std::optional<CString> TempFolderHoldRefusal(const CKestrinApp& app);

// From now on the job reaches every file below its temporary folder through the folder it
// holds (see win32/HeldFolderPaths.h), never through whatever stands at the folder's path. Where
// the system offers no such way the files are read by their path, and the hold, looked at
// before every request to the ECU, is what guards the job's data; the log says so.
void ReachTempFolderThroughHold(CKestrinApp& app);
