#include "kestrin/shell/ProgramFolderLock.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "afx/JobSecrets.h"
#include "kestrin/shell/Environment.h"
#include "kestrin/shell/JobFolderLock.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/CodePage.h"
#include "win32/LastError.h"

namespace {

constexpr int kFolderInUseRow = 2060;
constexpr int kFolderNotLockedRow = 2061;
// The job's environment cannot be set up, as for a log that cannot be named.
constexpr LPCWSTR kRefusedCode = L"020000003";

// Beside the program ini, with the same name: "Kestrin.lock". Only where the folder itself
// cannot be locked (a file system without locks on folders).
CString LockFilePath(const CKestrinApp& app) {
    const CString& ini = app.m_sAppIniPath;
    const int dot = ini.ReverseFind(L'.');
    return (dot > ini.ReverseFind(L'/') ? ini.Left(dot) : ini) + L".lock";
}

// The refused start ends here. Its log was never opened, so the boxes and report lines go
// nowhere that the running job writes to, and its report carries no log copy.
int Refuse(CKestrinApp& app, const CString& text) {
    afx::WriteLineToStderr(text.str());
    ShellMessageBox(text, MB_ICONERROR);
    app.bRueckDokuDisabled();
    app.EndJobOnFailure(kRefusedCode, CString(), CString(), CString(), CString());
    return 0;
}

}  // namespace

std::optional<CString> ProgramFolderHoldRefusal(const CKestrinApp& app) {
    // Every path to the folder (a link to it) meets the same lock.
    return JobFolderHoldRefusal(app.m_sProgramFolder, LockFilePath(app), app.m_sProgramFolder,
                                {kFolderInUseRow, kFolderNotLockedRow});
}

int HoldProgramFolder(CKestrinApp& app) {
    win32::SetLastError(0);
    SetProgramPaths(app);
    if (app.m_sExePath.IsEmpty()) {
        // Without the program's own path there is no program folder, ini or log to name: the
        // refusal names what the system could not tell, and why.
        const DWORD cause = win32::GetLastError();
        return Refuse(app, FormatText(L"Der Pfad des Programms kann nicht ermittelt werden (/proc/self/exe: %s; ist "
                                      L"/proc eingehängt?); dieser Auftrag wurde nicht gestartet.",
                                      win32::SystemErrorText(cause != 0 ? cause : ENOENT).c_str()));
    }
    if (const auto refusal = ProgramFolderHoldRefusal(app)) return Refuse(app, *refusal);
    app.m_bProgramFolderHeld = true;
    return 1;
}
