// The DC-flash road: the ECU session, the runtime's version, the vehicle data and the
// parametrization run, then the operator's OK.
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/StatusGlobals.h"

int CKestrinApp::EndWithoutSession() {
    DataFailureExit(L"020000001");
    WaitForOperatorOk();
    return 0;
}

bool CKestrinApp::EndedForUnwritableLog() {
    if (!m_JobState.Broken()) return false;
    EndJobOnFailure(L"020000003", PartNumberText(), L"", m_sVin, L"");
    return true;
}

int CKestrinApp::DoParaDCFlash() {
    CString fileSection(L"FILES");
    CString runtimeSection(L"Dorvex");
    const CString method(L"DoParaDCFlash()");
    CString programFolder = m_sProgramFolder + L"/";
    if (EndedForUnwritableLog()) return 0;

    // The sixth argument is kept by the library without being used; the job's communication
    // parameters reach the channel through the ECU data services.
    m_pSession = BroskCreateSgCom(&m_sAppIniPath, &programFolder, &fileSection, &runtimeSection, &m_LogFile, 0, 1);
    if (!m_pSession) return EndWithoutSession();
    // The runtime's fatal error while the session goes ends nothing: the job's end still follows.
    auto destroySession = [this, &method] {
        try {
            BroskDestroySgCom(m_pSession);
        } catch (...) {
            CString message;
            FormatMessageText(&message, LoadCatalogueRow(1288), L"CKestrinApp::DoParaDCFlash()");
            m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, method, message);
        }
        m_pSession = nullptr;
    };

    if (!m_FlashData.ReadDORVEXLibVersion()) {
        CString message;
        FormatMessageText(&message, LoadCatalogueRow(1240));
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, method, message);
        FormatMessageText(&message, L"@50311");
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, method, message);
        DataFailureExit(L"020000016");
        destroySession();
        return 0;
    }

    if (!ExtractProFile()) {
        destroySession();
        WaitForOperatorOk();
        return 0;
    }

    m_FlashData.RunDCFlashPara(g_hStatusDialog);

    destroySession();
    WaitForOperatorOk();
    return 1;
}
