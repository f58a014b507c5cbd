// The start-up of the job: command line, environment, options, data source, status
// dialog, and the choice of the road. One process runs one job.
#include <cwchar>
#include <vector>

#include "common/LogText.h"
#include "afx/JobSecrets.h"
#include "afx/MessageBox.h"
#include "tavlo/Tavlo.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/JobHolds.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/ProgramFolderLock.h"
#include "kestrin/shell/StandardStreams.h"
#include "kestrin/shell/StartChecks.h"
#include "kestrin/shell/StopSignals.h"
#include "textlib/Wordal.h"

namespace {

bool IsEngineEcuWithoutHardwareCheck(const CString& ecuName) {
    return IsEcu(ecuName, L"ACM21T") || IsEcu(ecuName, L"MCM21T") || IsEcu(ecuName, L"NGT21T");
}

}  // namespace

void CKestrinApp::CreateComParameters() {
    if (!m_LineValues.comParameters) return;
    m_pComParameters = new ComParameterArray;
    for (const CommandLineComParameter& parameter : *m_LineValues.comParameters) {
        CString name = parameter.name;
        m_pComParameters->Add(BroskCreateComParameter(name, parameter.value, 3));
    }
}

BOOL CKestrinApp::InitInstance() {
    // Every way out passes the job's one end, also one that memory running out cuts short while
    // the job's state is still being made ready: the end then says at least its last word.
    int result = -1;
    try {
        m_sClassName = L"CKestrinApp";
        m_bSubstitutePartNumber = 0;
        m_asSubstitution[0].Empty();
        m_asSubstitution[1].Empty();
        m_sCbfPath.Empty();
        m_sCcfPath.Empty();
        m_sCbfFile.Empty();
        m_sCcfFile.Empty();
        m_sParaListFile.Empty();
        m_sDataHistory.Empty();
        m_sTicketNumber.Empty();
        m_bWordalCreated = 0;
        // The reports of a job that ends before its options are read (a refused start, an
        // environment that cannot be set up, a refused line) name the job's kind all the same.
        m_bDcFlash = CCommandLineTokens(m_lpCmdLine).NamesDCFlashRoad() ? 1 : 0;
        TakeLineNamesForReports();
        m_bSetFinWorm = 0;
        m_nFinWormValue = 0;
        m_psLogBase64 = nullptr;
        m_psXmlBase64 = nullptr;

        m_JobState.Reset();
        // The job's secrets are its own: none of an earlier job in the process stays masked.
        afx::ForgetJobSecrets();
        m_bFirstReportSent = m_bSecondReportSent = m_bBrokenCodeSent = false;
        m_bJobEscaped = m_bLogStarted = m_bEnvironmentRead = false;
        m_bProgramFolderHeld = m_bTempFolderHeld = false;
        m_sHoldLostText.Empty();
        WatchStopSignals(m_JobState);
        WatchJobHolds(*this);
        BroskLendJobState(&m_JobState);
        TavloLendJobState(&m_JobState);

        ReadTestingAndZkbFlags();
        // Before anything of the program folder is read or written: a job running there keeps it.
        if (HoldProgramFolder(*this)) result = RunJob();
    } catch (...) {
        m_bJobEscaped = true;
    }
    // The end itself may meet a failure (an allocation that fails once): it is tried again for
    // what it still owes, so that a report is not left unsent for it.
    bool ended = false;
    for (int attempt = 0; attempt < 2 && !ended; ++attempt) {
        try {
            EndJob();
            ended = true;
        } catch (...) {
            m_bJobEscaped = true;
        }
    }
    if (!ended) {
        // Nothing that allocates can be written any more: the prepared last word says that the
        // job failed and what it owes, and the process does not end as a success.
        SayLastWord(m_bFirstReportSent, m_bSecondReportSent);
        m_bEndFailed = true;
    }
    return result;
}

int CKestrinApp::RunJob() {
    if (!Environment()) return -1;

    ReadEmissionFlags();
    WriteLogStraight(CString(L'~', 61) + L"\n");
    WriteLogStraight(FormatText(L"EUROVIRUECKDOKU: %d | EPA10RUECKDOKU: %d | EUROMOT4RUECKDOKU: %d\n", m_bEuroVi,
                                m_bEpa10, m_bEuroMot4));

    if (!ExtractCmdLine()) return -1;
    TakeEcuNameAsKnown(*this);
    if (!CheckServicesFitDownloadLibrary(*this)) return -1;
    CreateComParameters();

    Is_SG_QZSach();
    IsDCFlashSG();
    IsSetFINWORM();
    bReloadOriginalSupplierConfiguration();
    bConfigurationCRC();
    bNoHWCheck();
    bRueckDokuDisabled();
    if (IsEngineEcuWithoutHardwareCheck(m_sEcuName) && (m_bEpa10 || m_bEuroMot4)) m_bNoHwCheck = 1;
    IsSetDORVEXFirmware();
    IsSetDriverType();
    IsSetBaudrate();

    if (!IsOnlineModus_XML()) return 0;

    IsInitJob();
    IsResetJob();
    No_KL15();
    if (IsModeOption() < 0) return 0;

    if (m_bOnline) {
        if (!IsEffectiveDateValid(&m_sDataFileName)) return 0;
    } else {
        IsFileNameSet();
        IsTransferPathSet();
        if (!IsHDSource()) return 0;
    }

    ReadDataHistory();
    ReadTicketNumber();

    if (m_nDebugLevel > 2) {
        WriteLogStraight(
            FormatText(L"--- %s: %s\r\n", ThesaurusText(*this, 54900).GetString(), LogText(m_sDataFileName).GetString()));
    }

    StartStatusDialog();

    if (m_nDebugLevel == 4) WriteLogStraight(L"--- InitInstance()-> CreateCom... ---\r\n");

    if (m_bDcFlash) {
        DoParaDCFlash();
        return 0;
    }
    return DoParaLegacy();
}

int CKestrinApp::ExitInstance() {
    if (m_bWordalCreated) WordalDestroy();
    m_Properties.Free();
    const int exitCode = CWinApp::ExitInstance();
    return m_bEndFailed ? 1 : exitCode;
}
