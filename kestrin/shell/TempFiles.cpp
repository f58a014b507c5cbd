// Empties the job's temporary folder: the archives copied there, what they unpacked and the
// parameter list of the previous job, at any depth, also below what a path can name. Only the
// job's own folder is touched (see TempFolderCheck.h); links are removed, never followed, and a
// mount below it is left whole (see win32/FolderTree.h).
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/TempFolderCheck.h"
#include "win32/FileName.h"
#include "win32/FolderTree.h"
#include "win32/LastError.h"

namespace {

namespace fs = std::filesystem;

constexpr LPCWSTR kMethod = L"DelTempFiles()";
constexpr int kRefusedRow = 1272;
constexpr int kNotEmptiedRow = 1273;

void Log(CKestrinApp& app, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kMethod, text);
}

// Names in the log what the emptying left, with the reason.
void LogLeft(CKestrinApp& app, const win32::EntryLeft& left) {
    const std::wstring name = win32::WidePath(left.path);
    // A mount is another folder or file than the job's, whatever its name says.
    if (left.error == EXDEV) {
        Log(app, FormatText(left.folder ? L"Der Ordner '%s' ist eingehängt und wird nicht gelöscht."
                                        : L"Die Datei '%s' ist eingehängt und wird nicht gelöscht.",
                            name.c_str()));
        return;
    }
    Log(app, FormatText(left.folder ? L"Der Ordner '%s' konnte nicht gelöscht werden: %s"
                                    : L"Die Datei '%s' konnte nicht gelöscht werden: %s",
                        name.c_str(), win32::SystemErrorText(static_cast<DWORD>(left.error)).c_str()));
}

}  // namespace

int CKestrinApp::DelTempFiles() {
    if (const auto refusal = TempFolderRefusal(*this)) {
        Log(*this, MessageText(LoadCatalogueRow(kRefusedRow), m_sTempPath, *refusal));
        return 0;
    }
    const fs::path folder = win32::ResolveNoCase(win32::NativePath(m_sTempPath.str()));
    std::error_code ec;
    // A folder that is not there holds nothing of an earlier job.
    if (!fs::exists(fs::symlink_status(folder, ec))) return 1;
    // Only the job that holds the folder empties it.
    if (const auto refusal = TempFolderHoldRefusal(*this)) {
        Log(*this, *refusal);
        return 0;
    }
    const std::vector<win32::EntryLeft> left = win32::EmptyFolderTree(folder);
    for (const win32::EntryLeft& entry : left) LogLeft(*this, entry);
    if (!left.empty()) {
        Log(*this, MessageText(LoadCatalogueRow(kNotEmptiedRow), m_sTempPath));
        return 0;
    }
    m_FlashData.WriteLog(&m_LogFile, 2, m_sClassName, kMethod, L" -> Ok");
    return 1;
}
