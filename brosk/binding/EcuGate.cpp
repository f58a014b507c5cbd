#include "brosk/binding/EcuGate.h"

#include "brosk/binding/BroskApp.h"
#include "brosk/binding/SgCom25.h"
#include "common/JobState.h"

bool EcuRequestMayLeave(CSgCom25* session, CStdioFile* log, const wchar_t* method) {
    const CBroskApp& app = BroskApp();
    const CJobState* job = app.m_pJobState.load();
    const bool logLost = app.m_bLentLogLineLost || (job != nullptr && job->LogLost());
    if (!logLost && (job == nullptr || job->MayChangeEcu(false))) return true;
    const CString why = logLost ? L"die Logdatei hat eine Zeile verloren" : L"der Auftrag wurde zum Beenden aufgefordert";
    session->ReportError(log, method, FormatText(L"Keine Anfrage mehr an das Steuergerät: %s.", why.GetString()));
    return false;
}
