#pragma once
// The values of the command line that the data searches put into search patterns and file
// names (FIN, ECU name, part number, the -f: file), and the -t: folder. The command line
// refuses values that fail these checks, and the searches check again before they use them.
#include <optional>

#include "afx/CString.h"

// What keeps a value from standing in a file name or a search pattern, as a message says it
// ("ein Steuerzeichen", ...); nothing when it can. Such a value may neither widen a search ("*",
// "?"), nor lead out of the folder ("/", "\\", ".."), nor hold a character that no name shows as
// it is (a control, a line end, a direction control, afx/OneLine.h): a name that holds one lists
// as another, and splits every line that names it.
std::optional<CString> NamePartFault(const CString& value);
bool IsPlainNamePart(const CString& value);
// A folder that is there, written as the command line or an ini file writes it ("\\", a
// drive), its name matched without regard to case.
bool IsExistingFolder(const CString& path);
