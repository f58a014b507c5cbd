/*
 * Decides whether a request that can change the ECU may leave, from the application's lent-log
 * flag and its current job. A refusal puts one reason into the session's error text and the log,
 * and returns false.
 */
#include "brosk/binding/EcuGate.h"

#include "brosk/binding/BroskApp.h"
#include "brosk/binding/SgCom25.h"
#include "common/JobState.h"

bool EcuRequestMayLeave(CSgCom25* session, CStdioFile* log, const wchar_t* method) {
    const CBroskApp& app = BroskApp();
    const CJobState* job = app.m_pJobState.load();
    // The holds are looked at first: what they find lost shows in the job's state below.
    const bool holdsStand = job == nullptr || job->HoldsStand();
    const bool logLost = app.m_bLentLogLineLost || (job != nullptr && job->LogLost());
    if (!logLost && holdsStand && (job == nullptr || job->MayChangeEcu(false))) return true;
    // The first failing test names the reason: a lost log line comes before a lost hold, and a
    // lost hold before a stop.
    const CString why = logLost      ? L"die Logdatei hat eine Zeile verloren"
                        : !holdsStand ? L"ein Ordner des Auftrags ist nicht mehr der, den er hielt"
                                      : L"der Auftrag wurde zum Beenden aufgefordert";
    session->ReportError(log, method, FormatText(L"Keine Anfrage mehr an das Steuergerät: %s.", why.GetString()));
    return false;
}
