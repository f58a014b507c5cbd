#pragma once
// One line of a log as the program's and the libraries' log writers form it: by the debug
// level "%s:%s\r\n" (time, text; levels 1 and 2, lines up to that level only),
// "%s:%s:%s\r\n" (time, method, text; level 3) or "%s:%s::%s:%s\r\n" (time, class, method,
// text; level 4); any other debug level writes no line. The time is "%H%M%S", local.
#include <string>

#include "afx/CString.h"

// Whether the debug level writes a line of this level at all.
bool LogLineShown(int debugLevel, int level);

// False when the debug level leaves the line out; the line otherwise.
bool FormatLogLine(int debugLevel, int level, const CString& className, const CString& method, const CString& text,
                   std::wstring* line);
