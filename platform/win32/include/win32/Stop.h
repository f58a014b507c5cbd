#pragma once
// The job's stop as every wait of the process sees it. The program raises it from its signal
// handler; every wait (a pause of the clock, a child process, a socket, the terminal) waits on
// it beside what it waits for, through one descriptor that turns readable when the stop is
// raised and stays so until the next job clears it, so that a stopped job meets no wait that
// lasts.
#include <poll.h>

#include <chrono>
#include <string>

namespace win32 {

// Raises the stop; signal names the signal that asked for it (0: none). The first one raised
// is kept. Async-signal-safe.
void RaiseStop(int signal);
// Whether the stop was raised since it was last cleared.
bool StopRaised();
// How often the stop was raised since it was last cleared.
unsigned StopRaises();
// The signal that raised the stop; 0 when none did or the stop is not raised.
int StopSignal();
// A new job starts (or a test runs another): the stop is lowered.
void ClearStop();

// Waits until the stop is raised or the time has passed; whether the stop is raised. A wait
// that cannot wait (its poll fails for another reason) raises the stop through FailWait.
bool WaitForStop(std::chrono::milliseconds wait);

// A wait of the job could not wait (the system refused its poll): the cause is kept and the
// stop raised, so that the job ends, told, in place of going on as if the time had passed.
void FailWait(int error);
// Whether an open or read that failed with this cause is the machine's failure (no
// descriptors, no memory, no permission, an I/O error, ...) rather than a name that names
// nothing (ENOENT, ENOTDIR, a name too long, a loop of links, a folder) or the job's stop.
bool IsSurroundingsCause(int error);
// A file or folder the job reads could not be opened or read for the machine's cause: the
// cause and the native path are kept and the stop raised, so that the job ends as the
// surroundings' failure, told with its cause, never going on as if the file were missing or
// read a default in place of its value.
void FailRead(int error, const std::string& what);
// A file or folder the job writes in a folder it holds (its temporary folder) could not be
// made or written: whatever the cause (a full disk, no right, no descriptor, a name taken), it
// is the machine's failure, kept and told as FailRead's, never as faulty data.
void FailWrite(int error, const std::string& what);
// The cause of the first failure of the surroundings (a wait or a read) since the stop was
// last cleared; 0: none.
int SurroundingsFailureCause();
// The native path of the file whose read failed (FailRead); empty for a wait.
std::string SurroundingsFailureWhat();
// Whether that failure was a write (FailWrite) rather than a read.
bool SurroundingsFailureWasWrite();

// poll() over the entries (at most seven) that also ends when the stop is raised: waits at most timeoutMs
// (negative: without a limit), goes on after a signal with the time left. The count of ready
// entries, 0 when the time ran out, or -1 with errno: ECANCELED when the stop is raised (also
// when it already was), else poll's error.
int PollOrStop(pollfd* entries, nfds_t count, int timeoutMs);

// As PollOrStop, for a wait that may begin after the stop (the operator's OK at the job's end):
// it ends only for a stop raised after raisesSeen (a StopRaises() read before the wait).
int PollOrNextStop(pollfd* entries, nfds_t count, int timeoutMs, unsigned raisesSeen);

}  // namespace win32
