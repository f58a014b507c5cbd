// The job's one end: whatever stopped the job, the reports it still owes and an empty
// temporary folder.
#include <chrono>

#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/StatusGlobals.h"
#include "kestrin/shell/StopSignals.h"
#include "common/LogText.h"
#include "common/StatusMessages.h"
#include "win32/FileName.h"
#include "win32/LastError.h"
#include "win32/Stop.h"
#include "afx/Dialog.h"
#include "afx/JobSecrets.h"

namespace {
// What a job that ends without a code of its own reports: the job could not be done whole.
constexpr LPCWSTR kUnfinishedCode = L"020000003";
constexpr std::chrono::milliseconds kLastDrawingWait{10000};

}  // namespace


CString CKestrinApp::BrokenJobText() const {
    if (m_JobState.LogLost()) {
        const CString text = m_FlashData.LogWriteFailureText();
        if (!text.IsEmpty()) return text;
        return L"Die Logdatei hat eine Zeile verloren.";
    }
    if (m_JobState.HoldLost()) return m_sHoldLostText;
    if (m_JobState.StopAsked()) {
        if (const int cause = win32::SurroundingsFailureCause(); cause != 0) {
            if (const std::string what = win32::SurroundingsFailureWhat(); !what.empty()) {
                return FormatText(L"Die Datei oder der Ordner '%s' konnte nicht %s werden (%s); der Auftrag wird "
                                  L"abgebrochen.",
                                  LogText(CString(win32::WidePath(what))).GetString(),
                                  win32::SurroundingsFailureWasWrite() ? L"geschrieben" : L"gelesen",
                                  win32::SystemErrorText(static_cast<DWORD>(cause)).c_str());
            }
            return FormatText(L"Eine Wartezeit des Auftrags konnte nicht abgewartet werden (%s); der Auftrag wird "
                              L"abgebrochen.",
                              win32::SystemErrorText(static_cast<DWORD>(cause)).c_str());
        }
        const CString by = StopSignalName();
        if (by.IsEmpty()) return L"Der Auftrag wurde zum Beenden aufgefordert und wird abgebrochen.";
        return FormatText(L"Der Auftrag wurde zum Beenden aufgefordert (%s) und wird abgebrochen.", by.GetString());
    }
    return {};
}

bool CKestrinApp::StoppedOnly() const {
    return m_JobState.StopAsked() && !m_JobState.LogLost() && !m_JobState.HoldLost();
}

void CKestrinApp::LogStopReason() {
    // A log that lost a line takes nothing more; a start before its log says why on stderr,
    // where its starter reads it (a machine's refusal has no other place to be told then).
    if (m_bStopLogged || !m_JobState.StopAsked() || m_JobState.LogLost()) return;
    m_bStopLogged = true;
    if (!m_bLogStarted) {
        if (win32::SurroundingsFailureCause() != 0) afx::WriteLineToStderr(BrokenJobText().str());
        return;
    }
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"InitInstance()", BrokenJobText());
}

void CKestrinApp::EndJob() {
    if (win32::SurroundingsFailureCause() != 0) m_JobState.AskStop();
    // A start that ended before its log still owes both reports, without a log copy: the
    // workshop system must learn that the job failed. The lines meant for the log are dropped.
    if (!m_bLogStarted) m_FlashData.m_strLogFilePath.Empty();
    if (m_bJobEscaped) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"InitInstance()",
                             MessageText(LoadCatalogueRow(1288), L"CKestrinApp::InitInstance()"));
    }
    LogStopReason();
    if (!m_bFirstReportSent || !m_bSecondReportSent) {
        // A job that ends here without its reports ended without saying why: it failed.
        if (const CString why = BrokenJobText(); !why.IsEmpty()) {
            ::SendMessage(g_hStatusDialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(why.GetString()), 0);
        }
        const CString partNumberText = m_sPartNumberText.IsEmpty() ? PartNumberText() : m_sPartNumberText;
        if (!m_bFirstReportSent) {
            if (m_sReturnCode.IsEmpty()) m_sReturnCode = kUnfinishedCode;
            MakeRueckDoku(1, partNumberText, L"", m_sVin, L"");
            m_sPartNumberText = partNumberText;
            // As at every failed end: the operator reads why before the job is over.
            if (g_hStatusDialog != 0) WaitForOperatorOk();
        }
        if (!m_bSecondReportSent) FinishJob(1, partNumberText, L"", m_sVin, L"");
    }
    // What the job unpacked must not outlive it; a folder that the environment refused stays.
    // A second try, because a folder left full is refused by the next job, and one failed call
    // (a descriptor table full for a moment) should not leave it so.
    if (m_bEnvironmentRead && !DelTempFiles()) DelTempFiles();
    // The log as the job leaves it: no spelling of a secret it learned late stands in a line
    // written before it learned it.
    if (m_bLogStarted) m_LogFile.MaskWholeLog();
    // The operator reads why the job ended in its last text: the process ends only once the
    // dialog has drawn every text it was given and ended its line, however busy the machine.
    // A question still open after a stop ends within a second; the bound is for one that cannot.
    if (g_hStatusDialog != 0) DrawDialogForTheLastTime(g_hStatusDialog, kLastDrawingWait);
}
