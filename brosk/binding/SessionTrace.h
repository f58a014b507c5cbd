#pragma once
// A line of the session's trace, under the session's class name.
#include "afx/CString.h"
#include "brosk/binding/SgCom25.h"

inline void Log(CSgCom25* session, CStdioFile* log, const wchar_t* method, const CString& text, int level = 1) {
    session->TraceLog(level, session->m_sClassName, method, text, log);
}
