#pragma once
// The signals a job meets. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or
// socket, or past the file size limit, fails, and the writer handles it as any failed write.
// Every other signal that would end the process and can be caught (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU) asks the job to stop: the
// handler only marks the job state, whose gates then let no further request change the ECU,
// and the job ends through its one end with its reports. One that was ignored when the
// program started stays ignored.
#include "common/JobState.h"

// Ignores SIGPIPE and SIGXFSZ. The program does so before any of its libraries is set up, as
// those may write (to a stderr past the size limit, or into a closed pipe) before main.
// Async-signal-safe.
void IgnoreWriteFailureSignals();

// Installs the handlers for the job state; a later call moves them to another state.
void WatchStopSignals(CJobState& state);
