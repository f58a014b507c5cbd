// The unpacking of a DC-flash data file: the ".pro" file is itself an archive that holds the
// parameter list and one folder of ECU description files per data version.
#include "afx/MessageBox.h"
#include "kestrin/shell/ArchiveRun.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"

namespace {

constexpr LPCWSTR kUnpackMethod = L"ExtractProFile()";

}  // namespace

int CKestrinApp::ExtractProFile() {
    if (!CheckSearchValues()) return 0;
    auto fail = [this](const CString& text, LPCWSTR returnCode) {
        // What a search the machine refused did not find is not told missing.
        if (MachineRefusedAFile()) return DataFailureExit(returnCode);
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kUnpackMethod, text);
        ShellMessageBox(text + L"\r\n" + MessageText(L"@67975"), MB_OK | MB_ICONINFORMATION);
        return DataFailureExit(returnCode);
    };

    SetCurrentFolder(m_sTempPath);
    if (m_bParaListUncoded) {
        // An uncoded parameter list is used as it stands.
        m_sParaListFile = m_sDataFileName;
    } else {
        const CString unzip = JoinPath(m_sTempPath, kUnzipName);
        if (!CopyArchive(m_sDataFileName, unzip)) {
            if (ArchiveCopyFailedAround(*this, kUnpackMethod, m_sDataFileName, unzip)) return 0;
            return fail(MessageText(L"@64546", m_sDataFileName, kUnzipName), L"020000002");
        }
        if (!MakeRunnable(unzip)) return fail(MessageText(L"@22387", kUnzipName), L"020000003");
        if (FirstMatch(unzip).IsEmpty()) return fail(MessageText(L"@64367", kUnzipName), L"020000004");
        // What the archive unpacked shows in the searches below; the copy stays until the
        // temporary folder is emptied.
        const ArchiveRunEnd run = RunArchive(*this, kUnpackMethod, unzip, m_sTempPath);
        if (!UnpackingUsable(*this, kUnpackMethod, run, m_sDataFileName, m_sTempPath)) return 0;
        m_sParaListFile = JoinPath(m_sTempPath, m_bNoHwCheck ? CString(L"*.cod") : m_asSubstitution[1] + L".cod");
    }
    if (!FindeDatei(&m_sParaListFile)) return fail(MessageText(L"@64367", m_sParaListFile), L"020000005");
    SetNormalAttributes(m_sParaListFile);
    if (!FindDescriptionDirs(&m_sCbfFile, &m_sCcfFile)) return fail(CString(LoadCatalogueRow(1274)), L"020000041");
    SetCurrentFolder(m_sProgramFolder);
    return 1;
}
