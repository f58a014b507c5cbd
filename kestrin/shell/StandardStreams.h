#pragma once
// A program started with its standard input, output or error closed (`Kestrin ... >&- 2>&-`)
// would hand those descriptors to the first files it opens, and the status text meant for
// stderr would then be written into the job's log or a report. The program keeps them taken.

// Opens /dev/null on every one of the three standard descriptors that is closed. Called first,
// before anything is opened.
void KeepStandardStreamsOpen();

// The job's last word on stderr when its end could not be done (a persistent allocation
// failure): a prepared line, written without allocating, naming the reports still owed.
void SayLastWord(bool firstReportSent, bool secondReportSent);
