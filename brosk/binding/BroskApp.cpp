#include "brosk/binding/BroskApp.h"

#include "afx/JobSecrets.h"
#include "plinth/PlinthKeyRequest.h"

namespace {
// Built at load time, so that it exists before the first export is called and the
// program's own application object, built after it, stays the framework's current one.
CBroskApp theApp;
}  // namespace

CBroskApp::CBroskApp() : CWinApp(L"Brosk") {}

CBroskApp::~CBroskApp() = default;

CBroskApp& BroskApp() { return theApp; }

int CBroskApp::FetchZKBKeyFromBackend(CSgCom25* /*session*/, CStdioFile* /*log*/, ConfigZKBData* record) {
    // The back-end client reads its settings through the paths the session manager was made
    // with and logs into the manager's log; it logs every failure itself.
    CString folder = m_Manager.m_sDataDirectory;
    CString iniPath = m_Manager.m_sPropertyFile;
    if (!PlinthCreateDLL(&folder, &iniPath, m_Manager.m_pLogFile, 1, 1, 1, 0, m_nBackendFlag)) return 0;
    return RequestKeyFromCreatedPlinth(record, [record](const CString& key) { SetZKBKey(record, key); });
}

int CBroskApp::SetZKBSeed(ConfigZKBData* record, const CString& seed) {
    record->m_strSeed = seed;
    return 1;
}

int CBroskApp::SetZKBKey(ConfigZKBData* record, const CString& key) {
    // Every key of the job passes here, the operator's and the back-end's: from now on no log
    // line, trace of the runtime or terminal shows it.
    afx::AddJobSecret(key.str());
    record->m_strKey = key;
    return 1;
}
