// Empties the job's temporary folder: the archives copied there, what they unpacked and the
// parameter list of the previous job. Only the job's own folder is touched. A folder that the
// settings leave empty, that lies outside the workshop system's temporary root, or that holds
// the installation, the workshop system's folders or a folder other programs share is left as
// it is, and the log says why. Links are removed, never followed.
#include "kestrin/shell/TempFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "afx/FileFind.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

namespace fs = std::filesystem;

constexpr LPCWSTR kMethod = L"DelTempFiles()";

// The folder as it lies on disk, links and "." and ".." resolved, without a trailing separator.
fs::path Comparable(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(win32::ResolveNoCase(folder), ec);
    if (ec) resolved = folder.lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
    return resolved;
}

// True when `outer` is `inner` or a folder above it.
bool Holds(const fs::path& outer, const fs::path& inner) {
    auto at = inner.begin();
    for (const auto& part : outer) {
        if (at == inner.end() || *at != part) return false;
        ++at;
    }
    return true;
}

CString FolderOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash > 0 ? path.Left(slash) : CString(slash == 0 ? L"/" : L"");
}

// Folders that a temporary folder must never be, nor lie above.
std::vector<fs::path> KeptFolders(const CKestrinApp& app) {
    std::vector<fs::path> kept;
    for (const CString* folder : {&app.m_sProgramFolder, &app.m_sWorkingDir, &app.m_sLogFolder,
                                  &app.m_sCbfPath, &app.m_sCbfVariantPath, &app.m_sCcfPath}) {
        if (!folder->IsEmpty()) kept.push_back(win32::NativePath(folder->str()));
    }
    for (const CString& file : {app.m_sVeldIniPath, app.m_sLogFilePath, app.m_sAppIniPath}) {
        const CString folder = FolderOf(file);
        if (!folder.IsEmpty()) kept.push_back(win32::NativePath(folder.str()));
    }
    std::error_code ec;
    const fs::path systemTemp = fs::temp_directory_path(ec);
    if (!ec) kept.push_back(systemTemp);
    kept.emplace_back("/tmp");
    kept.emplace_back("/var/tmp");
    if (const char* home = std::getenv("HOME"); home && *home) kept.emplace_back(home);
    return kept;
}

}  // namespace

std::optional<CString> TempFolderRefusal(const CKestrinApp& app) {
    const CString& temp = app.m_sTempPath;
    if (temp.IsEmpty()) return CString(L"kein Ordner angegeben");
    if (win32::IsRelativePath(temp.str())) return CString(L"relativer Pfad");
    const fs::path folder = Comparable(win32::NativePath(temp.str()));
    if (!app.m_sTempRoot.IsEmpty()) {
        const fs::path root = Comparable(win32::NativePath(app.m_sTempRoot.str()));
        if (!Holds(root, folder) || folder == root) {
            return FormatText(L"liegt nicht unterhalb von '%s'", win32::WidePath(root).c_str());
        }
    }
    for (const fs::path& kept : KeptFolders(app)) {
        const fs::path other = Comparable(kept);
        if (other.is_absolute() && Holds(folder, other)) {
            return FormatText(L"enthält '%s'", win32::WidePath(other).c_str());
        }
    }
    return std::nullopt;
}

namespace {

bool IsLink(const fs::path& entry) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(entry, ec));
}

// What cannot be deleted is left, and named in the log with the reason; false then.
bool RemoveEntry(CKestrinApp& app, const fs::path& entry) {
    std::error_code ec;
    if (fs::remove(entry, ec) || !ec) return true;
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kMethod,
                             FormatText(L"Die Datei '%s' konnte nicht gelöscht werden: %s",
                                        win32::WidePath(entry).c_str(), win32::Utf8ToWide(ec.message()).c_str()));
    return false;
}

// Deletes the files of a folder, leaves the folders inside it, and removes the folder when
// that emptied it; counts the files left in `left`. False when the folder cannot be listed.
bool EmptyAndRemoveFolder(CKestrinApp& app, const fs::path& folder, int* left) {
    std::error_code ignored;
    // As with the normal attributes on the original file system: a folder that only allows
    // reading does not keep its files.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    CFileFind finder;
    if (!finder.FindFile(CString(win32::WidePath(folder / "*.*")))) return false;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots()) continue;
        const fs::path entry = win32::NativePath(finder.GetFilePath().str());
        if ((IsLink(entry) || !finder.IsDirectory()) && !RemoveEntry(app, entry)) ++*left;
    }
    finder.Close();
    fs::remove(folder, ignored);
    return true;
}

}  // namespace

int CKestrinApp::DelTempFiles() {
    if (const auto refusal = TempFolderRefusal(*this)) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kMethod,
                             FormatText(L"Der temporäre Ordner '%s' ist nicht der eigene des Auftrags (%s); es wird "
                                        L"nichts gelöscht.",
                                        m_sTempPath.GetString(), refusal->GetString()));
        return 1;
    }

    CFileFind finder;
    if (!finder.FindFile(m_sTempPath + L"/*.*")) return 1;
    int left = 0;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots()) continue;
        const fs::path entry = win32::NativePath(finder.GetFilePath().str());
        if (IsLink(entry) || !finder.IsDirectory()) {
            if (!RemoveEntry(*this, entry)) ++left;
        } else if (finder.GetFileName().Find(L"..") != 0) {
            if (!EmptyAndRemoveFolder(*this, entry, &left)) return 1;
        }
    }
    finder.Close();
    // "Ok" only when nothing of an earlier job is left behind.
    if (left == 0) m_FlashData.WriteLog(&m_LogFile, 2, m_sClassName, kMethod, L" -> Ok");
    return 1;
}
