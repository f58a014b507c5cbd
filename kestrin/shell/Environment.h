#pragma once
// Path resolution of the environment set-up: GetPath, shared with the back-end client; and
// the program's own paths (program file, program ini, program folder), which name nothing
// else and are known before anything is read.
#include "common/PathSearch.h"

class CKestrinApp;

void SetProgramPaths(CKestrinApp& app);
