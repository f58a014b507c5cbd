#pragma once
// A named job of the ECU description that gives one result, run once on the application's
// session with a result list of one record; the list is freed on every path.
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

class EngineMethod;

struct JobResult {
    int type = 0;               // the result's DSP type
    CString text;               // the record's data as a zero-terminated ANSI text, whatever the type
    std::vector<BYTE> bytes;    // DUMP (15): the bytes
};

// 1 when the job ran and its result is in *result; 0 when it failed (the library logged why).
int RunSingleResultJob(const EngineMethod& method, const wchar_t* job, int channel, JobResult* result);
