// The check of the drive that the data search chose, and the search for a network drive of a
// workshop tablet. A drive is a mount point (win32/Drives.h); making it current enters it.
#include <vector>

#include "common/LogText.h"
#include "afx/FileFind.h"
#include "afx/MessageBox.h"
#include "kestrin/shell/DataLocation.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/Drives.h"

namespace {

// 1 when the search may go on with the drive, 0 after the failure exit.
int CheckDrive(CKestrinApp& app, int drive, LPCWSTR notReadyText) {
    const int remembered = _getdrive();
    auto restore = [&app, remembered] {
        _chdrive(remembered);
        SetCurrentFolder(app.m_sProgramFolder);
    };
    if (_chdrive(drive) != 0 && ShellMessageBox(MessageText(notReadyText), MB_OK | MB_ICONINFORMATION) != IDOK) {
        restore();
        WriteLogStraight(MessageText(L"@41868"));
        return app.DataFailureExit(L"020000008");
    }

    // The drive's root, named by its mount point: a drive that could not be entered is not
    // mistaken for the current one.
    const CString root = win32::DriveRoot(drive);
    const CString archivePattern = root + app.m_sVin + L"*.flw";
    if (!FirstMatch(archivePattern).IsEmpty()) {
        restore();
        return 1;
    }
    // Data of other vehicles on the medium, but no archive of this one.
    if (!FirstMatch(root + L"pro/*.pro").IsEmpty() || !FirstMatch(root + L"Morvik/*.cod").IsEmpty()) {
        const CString message = FormatText(L"%s\n%s\n%s", MessageText(L"@064367", LogText(archivePattern)).GetString(),
                                           MessageText(L"@148215", LogText(DataPortalAddress(app))).GetString(),
                                           MessageText(L"@148214").GetString());
        WriteLogStraight(message);
        ShellMessageBox(message, MB_OK | MB_ICONERROR);
        WriteLogStraight(L"\n");
        restore();
        return app.DataFailureExit(L"020000042");
    }
    restore();
    return 1;
}

}  // namespace

int CKestrinApp::SearchCdData(int drive) { return CheckDrive(*this, drive, L"@50062"); }

int CKestrinApp::SearchUsbData(int drive) { return CheckDrive(*this, drive, L"@114357"); }

CString SearchNetworkResources(const CString& fileKind) {
    std::vector<win32::Drive> drives;
    int error = 0;
    if (!win32::ListDrives(&drives, &error)) return FormatText(L"Sonstiger Fehler!\nFehlercode: %d", error);
    for (const auto& drive : drives) {
        if (drive.type != DRIVE_REMOTE) continue;
        CString name(drive.root);
        if (name.GetLength() > 1) name.Truncate(name.GetLength() - 1);
        // A share that cannot be read holds nothing for the search.
        if (!FirstMatch(JoinPath(name, L"*." + fileKind)).IsEmpty()) return name;
    }
    return CString();
}
