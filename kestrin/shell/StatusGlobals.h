#pragma once
// What the job's thread and the status dialog's UI thread share.
#include <atomic>
#include <chrono>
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

// The OK button reopens the log when it is closed, writes its line and closes the file until
// the next write (CStdioFile::CloseUntilNextWrite), so that no later line of the job or of a
// library is lost. It and the job's deliberate close hold this lock, so that neither meets
// the other halfway.
extern std::mutex g_LogFileLock;

// A wait of the job on the dialog blocks until the dialog changes what it waits for: the
// confirmation came, or the dialog ended. The dialog's thread tells it so.
void NoteStatusChange();
// The count of changes so far: a wait takes it before it looks at the dialog, so that a change
// between the look and the wait is not missed.
unsigned StatusChanges();
// Blocks until the count differs from seen, or at most the time given.
void WaitForStatusChange(unsigned seen, std::chrono::milliseconds most);
