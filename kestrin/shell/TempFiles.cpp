// Empties the job's temporary folder: the archives copied there, what they unpacked and the
// parameter list of the previous job, at any depth. Only the job's own folder is touched (see
// TempFolderCheck.h); links are removed, never followed.
#include <filesystem>
#include <system_error>
#include <vector>

#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/TempFolderCheck.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

namespace fs = std::filesystem;

constexpr LPCWSTR kMethod = L"DelTempFiles()";
constexpr int kRefusedRow = 1272;
constexpr int kNotEmptiedRow = 1273;

void Log(CKestrinApp& app, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kMethod, text);
}

// What cannot be deleted is left, and named in the log with the reason; false then.
bool RemoveEntry(CKestrinApp& app, const fs::path& entry, bool folder) {
    std::error_code ec;
    if (fs::remove(entry, ec) || !ec) return true;
    Log(app, FormatText(folder ? L"Der Ordner '%s' konnte nicht gelöscht werden: %s"
                               : L"Die Datei '%s' konnte nicht gelöscht werden: %s",
                        win32::WidePath(entry).c_str(), win32::Utf8ToWide(ec.message()).c_str()));
    return false;
}

// Deletes everything below the folder, the deepest first, and counts what is left. A link is
// removed as the entry it is. The walk keeps its own stack, so that no depth of nesting an
// archive brings exhausts the program's.
int EmptyFolder(CKestrinApp& app, const fs::path& top) {
    struct Level {
        fs::path folder;
        bool listed = false;
        int leftBefore = 0;
    };
    std::vector<Level> levels{{top}};
    int left = 0;
    while (!levels.empty()) {
        if (levels.back().listed) {
            const Level done = levels.back();
            levels.pop_back();
            // A folder that still holds something is named by what it holds.
            if (done.folder != top && left == done.leftBefore && !RemoveEntry(app, done.folder, true)) ++left;
            continue;
        }
        levels.back().listed = true;
        levels.back().leftBefore = left;
        const fs::path folder = levels.back().folder;
        std::error_code ignored;
        // As with the normal attributes on the original file system: a folder that only allows
        // reading does not keep its files.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::vector<fs::path> subfolders;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (fs::is_directory(it->symlink_status(kind))) {
                subfolders.push_back(it->path());
            } else if (!RemoveEntry(app, it->path(), false)) {
                ++left;
            }
        }
        if (ec) {
            Log(app, FormatText(L"Der Ordner '%s' konnte nicht gelesen werden: %s", win32::WidePath(folder).c_str(),
                                win32::Utf8ToWide(ec.message()).c_str()));
            ++left;
        }
        for (fs::path& subfolder : subfolders) levels.push_back({std::move(subfolder)});
    }
    return left;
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
    if (EmptyFolder(*this, folder) != 0) {
        Log(*this, MessageText(LoadCatalogueRow(kNotEmptiedRow), m_sTempPath));
        return 0;
    }
    m_FlashData.WriteLog(&m_LogFile, 2, m_sClassName, kMethod, L" -> Ok");
    return 1;
}
