// The online job (-o:ONLINE): the vehicle data come from the online data folder that the
// text library names for the FIN. A DC-flash job uses the ".pro" file there as it stands; any
// other job unpacks the ".par" archive of the FIN into the temporary folder.
#include <vector>

#include "common/LogText.h"
#include "afx/MessageBox.h"
#include "kestrin/shell/ArchiveRun.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "textlib/Wordal.h"
#include "win32/LastError.h"

namespace {

constexpr LPCWSTR kOnlineModeMethod = L"IsOnlineModus_XML()";

class OnlineProvisioning {
public:
    explicit OnlineProvisioning(CKestrinApp& app) : m_app(app) {}

    int Run() {
        CKestrinApp& app = m_app;
        app.m_bOnline = 0;
        if (!CCommandLineTokens(app.m_lpCmdLine).FindOption(L"-o")) {
            WriteLogStraight(FormatText(L"--- %s ---\r\n", ThesaurusText(app, 97807).GetString()));
            return 1;
        }
        if (!app.CheckSearchValues()) return 0;

        std::vector<wchar_t> folder(kWordalPathChars, L'\0');
        if (!WordalGetFlashPath(&app.m_sVin, folder.data())) return NoOnlineFolder(folder.data());
        const CString onlineFolder(folder.data());

        if (app.m_bDcFlash) {
            // The ".pro" file is used in place; the DC-flash road unpacks it later.
            app.m_sDataFileName = JoinPath(onlineFolder, ProDataFilePattern(app));
        } else if (!UnpackParFile(onlineFolder)) {
            return 0;
        }

        const CString found = FirstMatch(app.m_sDataFileName);
        if (found.IsEmpty()) return NotFound(app.m_sDataFileName);
        app.m_sDataFileName = found;
        app.m_sDataPath = found;
        WriteFoundFileLog(app, kOnlineModeMethod, found);
        app.m_bOnline = 1;
        WriteLogStraight(FormatText(L"--- %s ---\r\n", ThesaurusText(app, 97806).GetString()));
        return 1;
    }

private:
    // Unpacks the ".par" archive of the FIN; the data file pattern is then the FIN's coding
    // file in the temporary folder. False after the failure exit.
    bool UnpackParFile(const CString& onlineFolder) {
        CKestrinApp& app = m_app;
        app.m_sDataFileName = JoinPath(onlineFolder, L"#F" + app.m_sVin + L"*.par");
        const CString archive = FirstMatch(app.m_sDataFileName);
        if (archive.IsEmpty()) {
            NotFound(app.m_sDataFileName);
            return false;
        }
        app.m_OnlinePARFile = archive;
        WriteFoundFileLog(app, kOnlineModeMethod, archive);

        const CString target = JoinPath(app.m_sTempPath, kUnzipName);
        const CString origin = L"CKestrinApp::IsOnlineModus_XML(): ";
        if (!CopyArchive(archive, target)) {
            ErrorBox(origin + FormatText(L"Kopiervorgang mit Fehlern: \r\n>>>m_OnlinePARFile: '%s'\r\n>>>destination: "
                                             L"'%s'\r\n>>>GetLastError: '%s'",
                                             archive.GetString(), target.GetString(), LastErrorText().GetString()));
            app.DataFailureExit(L"020000003");
            return false;
        }
        TestingBox(origin + FormatText(L"Kopiervorgang erfolgreich: \r\n>>>m_OnlinePARFile: '%s'\r\n>>>destination: '%s'",
                                           archive.GetString(), target.GetString()));
        if (!MakeRunnable(target)) {
            AttributesFailureExit(app, target);
            return false;
        }
        TestingBox(origin +
                   FormatText(L"SetFileAttributes() erfolgreich: \r\n>>>destination: '%s'", target.GetString()));

        SetCurrentFolder(app.m_sTempPath);
        const ArchiveRunEnd run = RunArchive(app, kOnlineModeMethod, target, app.m_sTempPath);
        TestingBox(origin + FormatText(L"returnvalue nach 'tools.ExecuteModuleWait(buffer, 0)': \r\n>>>returnvalue: '%d'",
                                           run.result));
        DeleteArchiveCopy(target);
        SetCurrentFolder(app.m_sProgramFolder);
        if (!UnpackingUsable(app, kOnlineModeMethod, run, archive, app.m_sTempPath)) return false;
        app.m_sDataFileName = JoinPath(app.m_sTempPath, app.m_sVin + L"*.cod");
        return true;
    }

    int NoOnlineFolder(const wchar_t* folder) {
        WriteMissingData(CString(folder), true);
        m_app.DataFailureExit(L"020000010");
        ErrorBox(m_app.m_sMessage);
        return 0;
    }

    int NotFound(const CString& pattern) {
        if (MachineRefusedAFile()) return m_app.DataFailureExit(L"020000010");
        WriteMissingData(pattern, false);
        ErrorBox(m_app.m_sMessage);
        return m_app.DataFailureExit(L"020000010");
    }

    // The message about online data that are not there, between two lines of "~", in
    // m_sMessage and straight in the log; a missing online folder also names the contact.
    void WriteMissingData(const CString& missing, bool withContact) {
        CKestrinApp& app = m_app;
        CString text = TildeLine() + L"\r\n" + MessageText(L"@98280") + L"\r\n" + MessageText(L"@64367", LogText(missing)) +
                       L"\r\n" + MessageText(L"@148215", LogText(DataPortalAddress(app))) + L"\r\n";
        if (withContact) text += MessageText(L"@148214") + L"\r\n";
        app.m_sMessage = text + MessageText(L"@137163") + L"\r\n" + TildeLine() + L"\r\n";
        WriteLogStraight(app.m_sMessage);
    }

    static void ErrorBox(const CString& text) { ShellMessageBox(text, MB_OK | MB_ICONERROR); }
    // The boxes that -TESTING adds to show each step.
    void TestingBox(const CString& text) const {
        if (m_app.m_bTesting) ErrorBox(text);
    }

    static CString LastErrorText() { return CString(win32::SystemErrorText(win32::GetLastError())); }

    CKestrinApp& m_app;
};

}  // namespace

int CKestrinApp::IsOnlineModus_XML() { return OnlineProvisioning(*this).Run(); }
