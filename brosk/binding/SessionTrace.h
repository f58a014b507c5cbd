#pragma once
// A line of the session's trace, under the session's class name.
#include <cstddef>

#include "afx/CString.h"
#include "afx/JobSecrets.h"
#include "brosk/binding/SgCom25.h"

inline void Log(CSgCom25* session, CStdioFile* log, const wchar_t* method, const CString& text, int level = 1) {
    session->TraceLog(level, session->m_sClassName, method, text, log);
}

// A text the library writes as it stands ("OpenCannel -> Ok"): its words are the library's own,
// and a short secret ("Ann") does not mask inside them.
template <std::size_t N>
inline void Log(CSgCom25* session, CStdioFile* log, const wchar_t* method, const wchar_t (&text)[N], int level = 1) {
    afx::AddJobFixedText(text);
    Log(session, log, method, CString(text), level);
}
