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
#include "kestrin/shell/TempFiles.h"
#include "kestrin/shell/TempFolderCheck.h"
#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/FolderTree.h"
#include "win32/LastError.h"

namespace {

namespace fs = std::filesystem;

constexpr LPCWSTR kTempFilesMethod = L"DelTempFiles()";
constexpr int kRefusedRow = 1272;
constexpr int kNotEmptiedRow = 1273;

void LogTempFiles(CKestrinApp& app, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kTempFilesMethod, text);
}

// Names in the log what the emptying left, with the reason.
void LogLeft(CKestrinApp& app, const win32::EntryLeft& left) {
    const std::wstring name = win32::WidePath(left.path);
    // A mount is another folder or file than the job's, whatever its name says.
    if (left.error == EBUSY && left.folder) {
        LogTempFiles(app, FormatText(L"Der Ordner '%s' gehört einem anderen Auftrag und wird nicht gelöscht.", name.c_str()));
        return;
    }
    if (left.error == EXDEV) {
        LogTempFiles(app, FormatText(left.folder ? L"Der Ordner '%s' ist eingehängt und wird nicht gelöscht."
                                        : L"Die Datei '%s' ist eingehängt und wird nicht gelöscht.",
                            name.c_str()));
        return;
    }
    LogTempFiles(app, FormatText(left.folder ? L"Der Ordner '%s' konnte nicht gelöscht werden: %s"
                                    : L"Die Datei '%s' konnte nicht gelöscht werden: %s",
                        name.c_str(), win32::SystemErrorText(static_cast<DWORD>(left.error)).c_str()));
}

fs::path TempFolder(const CKestrinApp& app) {
    return win32::ResolveNoCase(win32::NativePath(app.m_sTempPath.str()));
}

// A folder that is not there holds nothing of an earlier job.
bool There(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder, ec));
}

int Empty(CKestrinApp& app, const fs::path& folder) {
    const std::vector<win32::EntryLeft> left = win32::EmptyFolderTree(folder);
    for (const win32::EntryLeft& entry : left) LogLeft(app, entry);
    if (!left.empty()) {
        LogTempFiles(app, MessageText(LoadCatalogueRow(kNotEmptiedRow), app.m_sTempPath));
        return 0;
    }
    app.m_FlashData.WriteLog(&app.m_LogFile, 2, app.m_sClassName, kTempFilesMethod, L" -> Ok");
    return 1;
}

}  // namespace

int EmptyHeldTempFolder(CKestrinApp& app) {
    const fs::path folder = TempFolder(app);
    if (!There(folder)) return 1;
    // A previous job that could not empty the folder (it was killed) is told in this log, which
    // is the only one left to say so.
    std::error_code ec;
    std::size_t entries = 0;
    win32::ForEachFolderEntry(folder, ec, [&entries](const fs::path&) { ++entries; });
    if (entries > 0) {
        LogTempFiles(app, FormatText(L"Im temporären Ordner '%s' liegen noch Einträge eines früheren Auftrags (%zu); sie werden gelöscht.",
                            app.m_sTempPath.GetString(), entries));
    }
    return Empty(app, folder);
}

int CKestrinApp::DelTempFiles() {
    if (const auto refusal = TempFolderRefusal(*this)) {
        LogTempFiles(*this, MessageText(LoadCatalogueRow(kRefusedRow), m_sTempPath, *refusal));
        return 0;
    }
    const fs::path folder = TempFolder(*this);
    if (!There(folder)) return 1;
    // Only the job that holds the folder empties it. Asked again here: the folder the job took
    // may have been removed and made again, or replaced, while the job ran, and the one now at
    // the path may be another job's.
    if (const auto refusal = TempFolderHoldRefusal(*this)) {
        LogTempFiles(*this, *refusal);
        return 0;
    }
    return Empty(*this, folder);
}
