#pragma once
// The ways a job breaks for the library's gate to the ECU, and the job state lent to the
// library for a test: the program's log lost a line, the library's own line was refused, or
// the job was asked to stop. Each way names the words the session's error text gives for it.
#include <functional>

#include "brosk/binding/BroskApp.h"
#include "brosk/jobs/Brosk.h"
#include "common/JobState.h"

struct JobBreak {
    const char* way;
    std::function<void(CJobState&)> apply;
    const wchar_t* reason;
};

inline const JobBreak kJobBreaks[] = {
    {"the program's log lost a line", [](CJobState& job) { job.NoteLogLost(); }, L"Zeile verloren"},
    {"the library's own line was refused", [](CJobState&) { BroskApp().m_bLentLogLineLost = true; },
     L"Zeile verloren"},
    {"the job was asked to stop", [](CJobState& job) { job.AskStop(); }, L"zum Beenden aufgefordert"},
};

// Lends a job state to the library and takes it back however the test ends.
struct LentJobState {
    CJobState job;
    LentJobState() { BroskLendJobState(&job); }
    ~LentJobState() {
        BroskLendJobState(nullptr);
        BroskApp().m_bLentLogLineLost = false;
    }
    LentJobState(const LentJobState&) = delete;
    LentJobState& operator=(const LentJobState&) = delete;
    // Whole again, for the next case.
    void Mend() {
        job.Reset();
        BroskApp().m_bLentLogLineLost = false;
    }
};
