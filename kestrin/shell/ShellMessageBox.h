#pragma once
// The shell's message boxes. Every box also goes into the job's log with the button that
// answered it, so that an unattended run, which answers with the default button, leaves a
// trace of each question. Before the log is open the box is shown only.
#include "afx/CString.h"
#include "afx/MessageBox.h"

int ShellMessageBox(const CString& text, UINT type = MB_OK);
