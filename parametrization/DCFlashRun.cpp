// The parametrization run of one ECU. This build holds the way to it (data, session,
// runtime) but not the run itself.
#include "ecudata/DCFlashData.h"
#include "shell/KestrinApp.h"

int CDCFlashData::RunDCFlashPara(HWND statusDialog) {
    (void)statusDialog;
    CKestrinApp* app = KestrinApp();
    WriteLog(&app->m_LogFile, 1, m_strDCFlashClassName, L"RunDCFlashPara()",
             L"Der Parametrierlauf ist in dieser Ausgabe nicht enthalten.");
    return 0;
}
