#pragma once
// Path resolution against an ini file, shared by the program and the back-end client.
#include "afx/CString.h"

// Resolves a path against a base: the folder of the file that the base names (the base
// itself when it is a folder; the current folder when the base is empty). A relative path is
// put below that folder; then, when the path exists, it becomes the full path
// that the file search reports and the result is 1. 0 for an empty path, a base that does
// not exist, or a path that does not exist (which may have been put below the base).
int GetPath(CString base, CString* path);
// The last step alone: 1, with the path replaced by the full path found, when the file search
// finds it; else 0.
int FindExistingPath(CString* path);
