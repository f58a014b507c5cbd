// The program's side of the back-end key calculation for the unlock of the ECU.
#include "plinth/PlinthKeyRequest.h"
#include "common/ConfigZKBData.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"

int CKestrinApp::RequestZKBKeyFromBackend(ConfigZKBData* record) {
    // The client keeps the program folder for the workshop system's folder without reading it.
    CString folder = m_sProgramFolder;
    CString iniPath = m_sAppIniPath;
    constexpr int kLogAsText = 1, kOnline = 1, kFallbackAllowed = 1;
    if (!PlinthCreateDLL(&folder, &iniPath, &m_LogFile, kLogAsText, m_nDebugLevel, kOnline, m_bTesting,
                         kFallbackAllowed)) {
        return 0;
    }
    return RequestKeyFromCreatedPlinth(record, [record](const CString& key) {
        CString copy = key;
        BroskSetZKBKey(record, &copy);
        std::fill(copy.str().begin(), copy.str().end(), L'\0');
    });
}
