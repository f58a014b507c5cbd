#pragma once
// The values of the command line that the data searches put into search patterns and file
// names (FIN, ECU name, part number, the -f: file), and the -t: folder. The command line
// refuses values that fail these checks, and the searches check again before they use them.
#include "afx/CString.h"

// A value that can neither widen a search ("*", "?") nor lead out of the folder being
// searched ("/", "\\", "..").
bool IsPlainNamePart(const CString& value);
// A folder that is there, written as the command line or an ini file writes it ("\\", a
// drive), its name matched without regard to case.
bool IsExistingFolder(const CString& path);
