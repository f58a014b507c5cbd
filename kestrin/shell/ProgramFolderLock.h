#pragma once
// One job per program folder: the log, the .mod file, the temporary folder and the outbox of a
// job belong to its program folder, and a second job there would take them from the first.
#include <optional>

#include "afx/CString.h"

class CKestrinApp;

// Takes the program folder for this job before anything of it is read or written. A start
// that cannot have it says why on stderr and in a box, sends its failure report without a
// log copy, and returns 0; it has then touched nothing of the job that holds the folder.
int HoldProgramFolder(CKestrinApp& app);

// Asked again while the job runs: the message why the job no longer holds its program folder
// (removed, replaced, or its lock lost), or nothing while it does.
std::optional<CString> ProgramFolderHoldRefusal(const CKestrinApp& app);
