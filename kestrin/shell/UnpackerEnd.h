#pragma once
// How the end of a vehicle data archive's run is read. The archive is a program that unpacks
// itself (a script that hands its appended zip to an Info-ZIP-style unpacker), so its exit
// status is either the shell's (the unpacker missing or not runnable) or the unpacker's. Only
// a status that says the unpacker read the archive and refused what it holds makes the archive
// damaged; a status that says the machine failed it (no memory, a full disk or a file that
// could not be created, a program missing, a signal) is a failure of the job's surroundings,
// and so is a status that says neither, and every status whose words name a cause of the
// machine (a folder that could not be created on a full disk ends as a format error): the workshop is never told to replace data that may be
// sound. docs/failures.md lists every status.
#include <string>

#include "afx/CString.h"

enum class UnpackerVerdict {
    Unpacked,        // 0: everything unpacked
    ArchiveRefused,  // the unpacker refused the archive's content: a damaged archive
    Surroundings,    // the machine failed the unpacking; the cause says how
};

struct UnpackerEnd {
    UnpackerVerdict verdict = UnpackerVerdict::Unpacked;
    CString cause;   // for Surroundings: what failed, with the status or signal
};

// The verdict on an archive that ran and ended with the exit status, or by the signal (not 0),
// having said what it said (its output and error): a status of the unpacker's own that would
// speak of the archive or of a write (not the shell's 126 or 127) whose words name
// one of the machine's causes (no space, no right, a read-only file system, no descriptor
// left, an input/output error) is the surroundings' failure, with that cause, whatever the
// status.
UnpackerEnd ReadUnpackerEnd(int status, int signal, const std::string& said);
