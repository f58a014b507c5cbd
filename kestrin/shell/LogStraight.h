#pragma once
// Writes a text into the job's log as it stands (no time, no line form) and flushes it.
#include "afx/CString.h"

void WriteLogStraight(const CString& text);
