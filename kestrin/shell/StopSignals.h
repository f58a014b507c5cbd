#pragma once
// The signals a job meets. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or
// socket, or past the file size limit, fails, and the writer handles it as any failed write.
// Every other signal that would end the process and can be caught, from 1 to SIGRTMAX, asks
// the job to stop: the handler marks the job state, whose gates then let no further request
// change the ECU, and raises the platform's stop, which ends every wait; the job ends through
// its one end with its reports. One that was ignored when the program started stays ignored.
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS stop the job only when another
// process sent them; a real fault, or one the process raised itself (abort()), meets the action
// that was there before (the default's core dump, or a sanitizer's report).
#include "afx/CString.h"
#include "common/JobState.h"

// Ignores SIGPIPE and SIGXFSZ. The program does so before any of its libraries is set up, as
// those may write (to a stderr past the size limit, or into a closed pipe) before main.
// Async-signal-safe.
void IgnoreWriteFailureSignals();

// Whether the signal asks the job to stop (unless it was ignored at the start; for the fault
// signals, when another process sent it).
bool IsStopSignal(int signal);

// Installs the handlers before anything of the program is set up (its libraries take a while,
// the text libraries' data among them): a stop asked before the job is there is kept, and
// WatchStopSignals hands it to the job. Async-signal-safe.
void WatchStopSignalsFromStart();

// Installs the handlers for the job state and lowers the platform's stop; a later call moves
// them to another state. A stop asked since WatchStopSignalsFromStart, before any job state was
// watched, stops this job.
void WatchStopSignals(CJobState& state);

// The name of the signal that stopped the job ("SIGTERM", "SIGRTMIN+2"); empty when none did.
CString StopSignalName();
// The name of a signal as the shell's kill -l gives it ("SIGKILL", "SIGRTMIN+2"); empty for 0.
CString SignalName(int signal);
