#pragma once
// Everything the job holds, looked at again: the program folder and the temporary folder are
// still the folders it took (by their lock, on the folder itself), and the log is still its
// file at its path and no shorter than what the job wrote. The libraries' gates ask before
// every request that can change the ECU, and the reports before they say how the job went.
class CKestrinApp;

// Lets the job's state look at the holds through JobHoldsStand from now on.
void WatchJobHolds(CKestrinApp& app);

// True while every hold the job has taken stands. A lost folder is noted in the job's state
// (and told once, in the log and on stderr); a lost log is a log that lost its lines.
bool JobHoldsStand(CKestrinApp& app);
