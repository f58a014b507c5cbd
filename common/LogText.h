#pragma once
// The one way a text from outside (a back-end answer or a value taken from it, an ECU's
// answer, a file name, a command-line word, an ini value) reaches a log line: as one line.
// Every control character (C0, DEL, C1) and line separator becomes one visible character, so no outside text
// can break a log line or write one of its own, and the text never grows.
#include "afx/CString.h"

CString LogText(const CString& text);
