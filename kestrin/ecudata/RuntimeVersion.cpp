// The diagnostic runtime's version, read once per DC-flash job for the log and the reports.
#include "kestrin/ecudata/DCFlashData.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"

int CDCFlashData::ReadDORVEXLibVersion() {
    CKestrinApp* app = KestrinApp();
    const CString method(L"ReadDORVEXLibVersion()");
    // Zero-filled, so a text the library leaves untouched reads as empty.
    wchar_t version[255] = {};
    wchar_t date[255] = {};
    // On failure only the library's error text is logged, and the stored runtime version keeps
    // whatever it held before.
    if (!BroskGetDORVEXLibVersion(app->m_pSession, version, date, &app->m_LogFile)) {
        WriteLog(&app->m_LogFile, 1, m_strDCFlashClassName, method, BroskGetErrorText(app->m_pSession));
        return 0;
    }
    CString message;
    FormatMessageText(&message, LoadCatalogueRow(1239), version, date);
    WriteLog(&app->m_LogFile, 1, m_strDCFlashClassName, method, message);
    app->m_sRuntimeVersion = version;
    return 1;
}
