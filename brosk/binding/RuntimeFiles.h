#pragma once
// Files handed to a running runtime (description, coding and flash-ware files): the rows
// that report them, and the refusal while the runtime has not started.
#include "brosk/binding/ResString.h"
#include "brosk/binding/SgCom25.h"

struct FileRows {
    const wchar_t* method;
    const wchar_t* runtimeName;
    UINT refused;   // the runtime has not started
    UINT attempt;   // logged before the runtime is asked
    UINT failed;    // logged after the runtime refused (removing only)
};

// Adding and removing wait for the runtime; nothing here starts it. The refusal is logged
// and leaves the session's error text alone.
inline bool RuntimeStarted(CSgCom25* session, CStdioFile* log, const FileRows& rows, const CString& file) {
    if (session->m_bDorvexStarted) return true;
    session->TraceLog(1, session->m_sClassName, rows.method, ResText(rows.refused, file), log);
    session->TraceLog(1, session->m_sClassName, rows.method, ResText(60), log);
    return false;
}
