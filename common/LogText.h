#pragma once
// The one way a text from outside (a back-end answer or a value taken from it, an ECU's
// answer, a file name, a command-line word, an ini value) reaches a log line: as one line.
// Every control character (C0, DEL, C1), line separator and direction control becomes one visible
// character, so no outside text can break a log line, write one of its own or make its line
// display as another, and the text never grows. The job's secrets are masked where the line
// leaves the process: by the log's writer, stderr's and the terminal's (afx/WrittenMasking.h).
#include "afx/CString.h"

CString LogText(const CString& text);
