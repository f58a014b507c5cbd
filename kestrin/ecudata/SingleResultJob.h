#pragma once
// A named job of the ECU description that gives one result, run once on the application's
// session with a result list of one record; the lists are freed on every path.
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

class CSgCom25;
class EngineMethod;

struct JobResult {
    int type = 0;               // the result's DSP type
    CString text;               // the record's data as a zero-terminated ANSI text, whatever the type
    std::vector<BYTE> bytes;    // DUMP (15): the bytes
};

// One input parameter of the job: a text parameter (UBYTEP, CHOICE) sent as its ANSI text, or a
// UWORD whose text is its decimal value.
struct JobInput {
    int type = 0;
    CString value;
    // The value as the framed log shows it; null: the value itself. A secret passes "****".
    const wchar_t* logged = nullptr;
};

// What the job's run writes around it.
enum class JobLog {
    Quiet,    // nothing: the caller reports
    Framed,   // a frame line of '~', the job on the ECU variant (and its inputs), a failure,
              // then the closing frame line
};

// The session, the inputs the job gets (none, or a list: an empty list is a list) and its log.
struct JobCall {
    CSgCom25* session = nullptr;   // null: the application's
    const std::vector<JobInput>* inputs = nullptr;
    JobLog log = JobLog::Quiet;
};

// 1 when the job ran and its result is in *result; 0 when it failed (the library logged why).
int RunSingleResultJob(const EngineMethod& method, const wchar_t* job, int channel, JobResult* result,
                       const JobCall& call = {});
