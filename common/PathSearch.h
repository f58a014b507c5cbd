#pragma once
// Path resolution against an ini file or a folder, shared by the program and its libraries.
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
// The file or folder that a path setting names, as every reader of the setting takes it: the
// value in native form (win32::NormalizePathValue), a relative one below the folder that the
// setting counts from, whatever folder the program was started from; an absolute or an empty
// one as it stands.
CString SettingPath(const CString& folder, const CString& value);
