#include "kestrin/shell/JobHolds.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "afx/JobSecrets.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/ProgramFolderLock.h"
#include "kestrin/shell/TempFolderCheck.h"
#include "win32/CodePage.h"
#include "win32/Stop.h"

namespace {

// Told once: the first hold found lost ends what the job may do on the ECU.
void NoteFolderLost(CKestrinApp& app, LPCWSTR kind, const CString& folder, const CString& why) {
    if (app.m_JobState.HoldLost()) return;
    app.m_JobState.NoteHoldLost();
    app.m_sHoldLostText = FormatText(
        L"Der %s '%s' ist nicht mehr der Ordner, den der Auftrag hält: %s Der Auftrag ändert nichts mehr am "
        L"Steuergerät und wird beendet.",
        kind, folder.GetString(), why.GetString());
    afx::WriteLineToStderr(app.m_sHoldLostText.str());
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, L"JobHoldsStand()", app.m_sHoldLostText);
}

bool Check(void* context) { return JobHoldsStand(*static_cast<CKestrinApp*>(context)); }

}  // namespace

void WatchJobHolds(CKestrinApp& app) { app.m_JobState.CheckHoldsWith(&Check, &app); }

bool JobHoldsStand(CKestrinApp& app) {
    // A wait that could not wait raised the platform's stop: the job stops as if asked.
    if (win32::SurroundingsFailureCause() != 0) app.m_JobState.AskStop();
    if (app.m_JobState.HoldLost()) return false;
    if (app.m_bProgramFolderHeld) {
        if (const std::optional<CString> refusal = ProgramFolderHoldRefusal(app)) {
            NoteFolderLost(app, L"Programmordner", app.m_sProgramFolder, *refusal);
        }
    }
    if (app.m_bTempFolderHeld && !app.m_JobState.HoldLost()) {
        if (const std::optional<CString> refusal = TempFolderHoldRefusal(app)) {
            NoteFolderLost(app, L"temporäre Ordner", app.m_sTempPath, *refusal);
        }
    }
    // Removed, replaced or cut since its last line: its lines are lost as a refused write's.
    if (app.m_bLogStarted && !app.m_JobState.LogLost() && !app.m_LogFile.IsStillAtPath()) {
        app.m_FlashData.NoteLogWriteFailure(CFileException(ENOENT, app.m_FlashData.m_strLogFilePath));
    }
    return !app.m_JobState.HoldLost() && !app.m_JobState.LogLost();
}
