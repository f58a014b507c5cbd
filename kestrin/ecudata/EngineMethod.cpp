/*
 * Ties a method's log lines to the engine's WriteLog with its class and name columns, and uses the
 * application's log file when no log is handed in.
 */
#include "kestrin/ecudata/EngineMethod.h"

#include "kestrin/ecudata/CommonData.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"

EngineMethod::EngineMethod(CCommonData& engine, const CString& classColumn, const wchar_t* name, CStdioFile* log)
    : m_engine(engine), m_classColumn(classColumn), m_name(name), m_log(log ? log : &KestrinApp()->m_LogFile) {}

void EngineMethod::Write(const CString& text, int level) const {
    m_engine.WriteLog(m_log, level, m_classColumn, m_name, text);
}

void EngineMethod::ShowAndWrite(const CString& text) const {
    Show(text);
    Write(text);
}

void EngineMethod::Show(const CString& text) const {
    ::SendMessage(g_hStatusDialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(text.GetString()), 0);
}
