// The communication object's log lines, status texts, thesaurus texts and runtime errors.
#include <vector>

#include "common/LogText.h"
#include "common/StatusMessages.h"
#include "dorvex/Errors.h"
#include "tavlo/C25Com.h"
#include "tavlo/ParaByteRecord.h"
#include "textlib/Glossik.h"
#include "win32/CodePage.h"

namespace {
// The error context that every runtime call of the library names: the global store.
DorvexErrorHandle g_TavloErrorContext = 0;
}  // namespace

CC25Com::CC25Com() : m_pErrorContext(&g_TavloErrorContext) {}

CC25Com::~CC25Com() {
    for (void* record : m_Records) delete static_cast<ParaByteRecord*>(record);
    m_Records.RemoveAll();
}

void CC25Com::WriteLog(const CString& text, int level) {
    if (level > m_nDebugLevel || m_pLogFile == nullptr) return;
    const CString number = FormatText(L"info%03d", m_nLogLine++);
    // The text carries the ECU's and the files' values: it stays one line whatever they hold.
    WriteLogText(FormatText(L"%s=%s\r\n", number.GetString(), LogText(text).GetString()));
}

// A line that the lent log refuses is dropped: the program, which owns the log, tells the
// operator about it. What went to the ECU after it would be missing from the log, so the gate
// lets no further request leave.
void CC25Com::WriteLogText(const CString& text) {
    try {
        m_pLogFile->WriteString(text);
        m_pLogFile->Flush();
    } catch (const CFileException&) {
        m_bLogLineLost = true;
    }
}

void CC25Com::WriteFatalError(const wchar_t* method) {
    try {
        WriteLog(CString(L"Fatal-Error in: ") + method, 1);
    } catch (...) {
        // The log that raised the error cannot take its line either; the caller goes on.
    }
}

void CC25Com::SendStatus(const CString& text) const {
    if (m_hWnd == 0) return;
    SendMessage(m_hWnd, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(text.GetString()), 0);
}

CString CC25Com::Thesaurus(int id) {
    std::vector<wchar_t> buffer(glossik::kTextBufferChars, L'\0');
    const wchar_t* text = glossik::GetThesaurusString(m_hThesaurus, buffer.data(), id);
    return CString(text ? text : L"");
}

CString CC25Com::Label(const CString& text) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(glossik::kTextBufferChars) + text.GetLength(), L'\0');
    std::copy(text.str().begin(), text.str().end(), buffer.begin());
    const wchar_t* formatted = glossik::FormatToC1W(m_hThesaurus, buffer.data());
    return CString(formatted ? formatted : L"");
}

bool CC25Com::GetRuntimeError() {
    if (DorvexIsErrorSet(m_pErrorContext) <= 0) return false;
    m_nLastError = DorvexErrorNumber(m_pErrorContext);
    char* text = DorvexErrorTextAlloc(m_pErrorContext);
    m_sLastErrorText = CString(win32::AnsiToWide(text ? text : ""));
    DorvexFree(text);
    DorvexResetError(m_pErrorContext);
    return true;
}

WORD CC25Com::GetChannelError(DorvexHandle channel) {
    if (CHIsErrorSet(channel) == 0) return 0;
    // The channel's store is read through a variable of its own: the library's context
    // keeps naming the global store for the runtime calls that follow.
    const DorvexErrorHandle store = CHErrorHandle(channel);
    m_nLastError = DorvexErrorNumber(&store);
    char* text = DorvexErrorTextAlloc(&store);
    m_sLastErrorText = CString(win32::AnsiToWide(text ? text : ""));
    DorvexFree(text);
    CHResetError(channel);
    return m_nLastError;
}

namespace {
void Report(CC25Com& com, int thesaurusId) {
    com.m_sMessage = com.LabelOf(thesaurusId) + com.m_sLastErrorText;
    com.WriteLog(com.m_sMessage, 1);
    com.SendStatus(com.m_sLastErrorText);
    com.m_sLastErrorText.Empty();
    com.m_nLastError = 0;
}
}  // namespace

void CC25Com::ReportRuntimeError() { Report(*this, 54915); }
void CC25Com::ReportChannelError() { Report(*this, 54913); }

bool CC25Com::ReportChannelErrorIfSet(DorvexHandle channel) {
    if (GetChannelError(channel) == 0) return false;
    ReportChannelError();
    return true;
}

bool CC25Com::ReportRequestErrorIfSet(DorvexHandle channel) {
    if (ReportChannelErrorIfSet(channel)) return true;
    if (!GetRuntimeError()) return false;
    ReportRuntimeError();
    return true;
}
