#pragma once
// Path resolution of the environment set-up.
#include "afx/CString.h"

// Resolves a path against a base: the folder of the file that the base names (the base
// itself when it is a folder; the current folder when the base is empty). A path that starts
// with "." is put below that folder; then, when the path exists, it becomes the full path
// that the file search reports and the result is 1. 0 for an empty path, a base that does
// not exist, or a path that does not exist (which may have been put below the base).
int GetPath(CString base, CString* path);
