// The return documentation: every job ends with two reports through FennikHarvel, the first
// without attachments, the second with the base64 copies of the log and the emission XML.
#include <climits>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>

#include "afx/JobSecrets.h"
#include "fennikharvel/FennikHarvel.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/Environment.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/LogText.h"
#include "common/StatusMessages.h"
#include "win32/CodePage.h"

namespace {

enum class Report { First, Second };

constexpr int kReportNotWrittenRow = 1237;
constexpr LPCWSTR kBrokenJobCode = L"020000003";

void Log(CKestrinApp& app, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, L"MakeRueckDoku()", text);
}

void LogRow(CKestrinApp& app, int row) { Log(app, CString(LoadCatalogueRow(row))); }

CString OnlineSetting(const CKestrinApp& app, LPCWSTR key) {
    return ReadSetting(L"Online", key, L"ERROR", app.m_sAppIniPath);
}

// -1 for no history; else its leading digits (0 without any).
int HistoryNumber(const CString& history) {
    if (history.IsEmpty()) return -1;
    int value = 0;
    for (int i = 0; i < history.GetLength() && history[i] >= L'0' && history[i] <= L'9'; ++i) {
        if (value > (INT_MAX - 9) / 10) return INT_MAX;
        value = value * 10 + (history[i] - L'0');
    }
    return value;
}

// A job whose log lost a line, or that was asked to stop, is no success, whatever its road
// says: the report fails, and the first report after the break carries 020000003 in place of
// any code of a step that failed since (the log no longer tells what happened).
void ApplyBrokenJob(CKestrinApp& app, int& failed) {
    // A folder or the log lost since the last look is noticed before the report says how the
    // job went.
    app.m_JobState.HoldsStand();
    if (!app.m_JobState.Broken()) return;
    if (!app.m_bBrokenCodeSent) app.m_sReturnCode = kBrokenJobCode;
    app.m_bBrokenCodeSent = true;
    failed = 1;
}

int SendReport(CKestrinApp& app, Report kind, int failed, const CString& partNumber, const CString& version,
               CString fin, const CString& variant, CString* xmlBase64, CString* logBase64) {
    const bool first = kind == Report::First;
    // The report is owed until it was written or its failure was told: one that an allocation
    // failure broke off before it was written is left for the job's end to send.
    bool& sent = first ? app.m_bFirstReportSent : app.m_bSecondReportSent;
    const struct SentOnReturn {
        bool& sent;
        int unwinding = std::uncaught_exceptions();
        ~SentOnReturn() {
            if (std::uncaught_exceptions() == unwinding) sent = true;
        }
    } sentOnReturn{sent};
    app.LogStopReason();
    // A log lost since its last line (removed or replaced) is noticed before the report says
    // how the job went.
    app.m_FlashData.WriteLogText(&app.m_LogFile, CString());
    if (app.m_bRueckDokuDisabled) {
        Log(app, L"Die Rückdokumentation ist deaktivert.");
        return 1;
    }
    if (first) LogRow(app, 1227);
    ApplyBrokenJob(app, failed);

    fin.TrimRight();
    // A start that ended before its line was taken names the job as its line does.
    const bool beforeLine = app.m_sVin.IsEmpty();
    if (fin.IsEmpty() && beforeLine) fin = app.m_sLineFin;
    if (fin.IsEmpty()) fin = OnlineSetting(app, L"DummyFIN");
    const CString& partNumberSent = partNumber.IsEmpty() && beforeLine ? app.m_sLinePartNumber : partNumber;
    const CString dataKind = app.m_bDcFlash ? L"PRO" : L"PAR";
    if (!app.m_sReturnCode.IsEmpty()) {
        CString text;
        FormatMessageText(&text, LoadCatalogueRow(1228), app.m_sReturnCode);
        Log(app, text);
        if (first) Log(app, L"ReturnCode:-1");
    }

    // The code stands in the first report written after the failure: a report that was not
    // written leaves it to the next one (the second, where the first was lost), which the
    // operator must learn; one written before the library failed to end has carried it.
    enum class Step { Lost, Written };
    auto fail = [&app, first, &fin, &partNumber](std::initializer_list<int> rows, bool destroy, Step step) {
        if (first) {
            for (int row : rows) LogRow(app, row);
        }
        if (destroy) FENNIKHARVELDestroyDLL();
        if (step == Step::Lost) {
            app.ReportNotWritten(first, fin, partNumber);
        } else {
            app.m_sReturnCode.Empty();
        }
        return 0;
    };

    // A start that ended before it had its log (refused, or its environment not set up) sends
    // its reports where that station's reports go: beside the log its settings give.
    if (app.m_LogFile.GetFilePath().IsEmpty() && !app.m_sAppIniPath.IsEmpty()) {
        app.m_LogFile.SetFilePath(StationLogPath(app));
    }
    const bool second = !first;
    if (!FENNIKHARVELCreateDLL(&app.m_sProgramFolder, &app.m_sAppIniPath, &app.m_LogFile, 1, app.m_nDebugLevel,
                               app.m_bTesting, 1, second ? app.m_bEuroVi : 0, second ? app.m_bEpa10 : 0,
                               second ? app.m_bEuroMot4 : 0)) {
        return fail({1230, 1231}, false, Step::Lost);
    }
    // The lines above, and the library's own, may be the ones the log lost.
    ApplyBrokenJob(app, failed);
    // A code left by a report that was not written tells a failure, whatever this report's
    // caller says.
    if (!app.m_sReturnCode.IsEmpty()) failed = 1;
    CString failureText;
    CString flashStatus;
    if (failed) {
        failureText = L"true";
    } else {
        flashStatus = OnlineSetting(app, L"FlashStatusOk");
    }
    CString jobKind;
    jobKind.Format(L"%s_PARA", dataKind.GetString());
    if (!FENNIKHARVELCreateXMLData(&app.m_sRuntimeVersion, &variant, &app.m_sReturnCode, &fin, &flashStatus, &version,
                                   HistoryNumber(app.m_sDataHistory), &partNumberSent, &dataKind, &failureText,
                                   &app.m_sTicketNumber, app.m_bOnline, &jobKind, second ? xmlBase64 : nullptr,
                                   second ? logBase64 : nullptr)) {
        return fail({1233, 1231}, true, Step::Lost);
    }
    if (FENNIKHARVELSendXMLDataToDBL() < 0) return fail({1235, 1231}, true, Step::Lost);
    sent = true;
    if (!FENNIKHARVELDestroyDLL()) return fail({1236, 1231}, false, Step::Written);
    if (first) LogRow(app, 1238);
    app.m_sReturnCode.Empty();
    return 1;
}

}  // namespace

int CKestrinApp::MakeRueckDoku(int failed, CString partNumber, CString version, CString fin, CString variant) {
    return SendReport(*this, Report::First, failed, partNumber, version, fin, variant, nullptr, nullptr);
}

int CKestrinApp::MakeRueckDoku(int failed, CString partNumber, CString version, CString fin, CString variant,
                               CString* xmlBase64, CString* logBase64) {
    return SendReport(*this, Report::Second, failed, partNumber, version, fin, variant, xmlBase64, logBase64);
}

void CKestrinApp::FinishJob(int failed, CString partNumber, CString version, CString fin, CString variant,
                            CString* xmlBase64) {
    delete m_psLogBase64;
    m_psLogBase64 = nullptr;
    // The copy holds why a stopped job ends.
    LogStopReason();
    // Until the environment has set up this job's log, the file at the log's path is an
    // earlier job's log (or nothing): the report then goes without a log copy. The copy is
    // of the job's own log, also when another file stands at its path by now.
    if (!m_FlashData.m_strLogFilePath.IsEmpty()) m_psLogBase64 = EncodeJobLogBase64();
    MakeRueckDoku(failed, partNumber, version, fin, variant, xmlBase64, m_psLogBase64);
    delete m_psLogBase64;
    m_psLogBase64 = nullptr;
}

void CKestrinApp::ReportNotWritten(bool firstReport, const CString& fin, const CString& partNumber) {
    // The workshop system has to send that report again: which one, and for which vehicle and ECU.
    // The values as the log shows them, so that the line is one line wherever it is shown.
    CString lost = FormatText(L"%s Bericht, FIN %s", firstReport ? L"erster" : L"zweiter", LogText(fin).GetString());
    if (!partNumber.IsEmpty()) lost += L", Sachnummer " + LogText(partNumber);
    CString failure;
    FormatMessageText(&failure, LoadCatalogueRow(kReportNotWrittenRow), lost);
    Log(*this, failure);
    afx::WriteLineToStderr(failure.str());
    ::SendMessage(g_hStatusDialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(failure.GetString()), 0);
    m_asReportFailures.push_back(failure);
}

void CKestrinApp::EndJobOnFailure(const CString& returnCode, const CString& partNumberText, const CString& version,
                                  const CString& fin, const CString& variant) {
    m_sReturnCode = returnCode;
    MakeRueckDoku(1, partNumberText, version, fin, variant);
    if (g_hStatusDialog != 0) WaitForOperatorOk();
    m_sPartNumberText = partNumberText;
    FinishJob(1, partNumberText, version, fin, variant);
}

CString CKestrinApp::PartNumberText() const {
    return m_asSubstitution[1].IsEmpty() ? CString() : L"A" + m_asSubstitution[1];
}
