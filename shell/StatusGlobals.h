#pragma once
// What the job's thread and the status dialog's UI thread share.
#include <atomic>
#include <mutex>

#include "afx/Types.h"

// The dialog's window; 0 until the dialog has made itself known. The start-up empties it
// before it starts the dialog and waits until it is set.
extern std::atomic<HWND> g_hStatusDialog;
// True once the operator has confirmed (or a countdown has ended). Set only by the dialog;
// cleared by both threads.
extern std::atomic<bool> g_bOperatorConfirmed;
// Set by the dialog, together with g_bOperatorConfirmed, when its OK button is shown and
// nobody can answer: such a confirmation is not the operator's, and the wait logs it so.
extern std::atomic<bool> g_bOperatorAbsent;

// The OK button writes into the log file and closes it on the dialog's thread. It and the
// program's own writer (CCommonData::WriteLogText) hold this lock, so that a line never meets
// the close halfway; the flag says that the OK button closed the log last (nobody has opened
// or closed it on purpose since), so that the job's own lines after it open the file for
// themselves instead of being lost. The libraries write through the file object alone: their
// lines while the button has the log closed are dropped.
extern std::mutex g_LogFileLock;
extern std::atomic<bool> g_bLogClosedByOkButton;
