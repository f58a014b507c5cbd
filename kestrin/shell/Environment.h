#pragma once
// Path resolution of the environment set-up: GetPath, shared with the back-end client; and
// the program's own paths (program file, program ini, program folder), which name nothing
// else and are known before anything is read.
#include "common/PathSearch.h"

class CKestrinApp;

void SetProgramPaths(CKestrinApp& app);

// The log that the settings of this program folder give, resolved as the environment and the
// log's opening resolve it, with nothing made, taken or shown: for the reports of a start that
// ends before it has its log, which go where that station's reports go. Empty when the settings
// name no log.
CString StationLogPath(const CKestrinApp& app);
