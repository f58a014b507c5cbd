#pragma once
// The signals a job meets. SIGPIPE is ignored: a write to a closed pipe or socket fails, and
// the writer handles it as any failed write. SIGINT, SIGTERM and SIGHUP ask the job to stop:
// the handler only marks the job state, whose gates then let no further request change the
// ECU, and the job ends through its one end with its reports.
#include "common/JobState.h"

// Installs the handlers for the job state; a later call moves them to another state.
void WatchStopSignals(CJobState& state);
