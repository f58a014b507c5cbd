#include "kestrin/shell/ArchiveRun.h"

#include <filesystem>
#include <system_error>

#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/Tools.h"
#include "win32/FileName.h"
#include "win32/LastError.h"

namespace {

namespace fs = std::filesystem;

bool Failed(const std::error_code& ec) {
    if (!ec) return false;
    win32::SetLastError(static_cast<DWORD>(ec.value()));
    return true;
}

bool AddPermissions(const CString& path, fs::perms permissions) {
    std::error_code ec;
    fs::permissions(win32::ResolveNoCase(win32::NativePath(path.str())), permissions, fs::perm_options::add, ec);
    return !Failed(ec);
}

}  // namespace

bool CopyArchive(const CString& source, const CString& target) {
    std::error_code ec;
    fs::copy_file(win32::ResolveNoCase(win32::NativePath(source.str())), win32::NativePath(target.str()),
                  fs::copy_options::overwrite_existing, ec);
    return !Failed(ec);
}

bool SetNormalAttributes(const CString& path) {
    return AddPermissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

bool MakeRunnable(const CString& path) { return AddPermissions(path, fs::perms::owner_all); }

int RunArchive(CKestrinApp& app, LPCWSTR method, const CString& archive, const CString& folder) {
    CStringArray arguments;
    arguments.Add(archive);
    arguments.Add(L"-Directories");
    arguments.Add(L"-Overwrite");
    const int result = CTools::ExecuteModuleWait(arguments, folder);
    if (result != 0) {
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method,
                                 FormatText(L"%s -Directories -Overwrite: %d", archive.GetString(), result));
    }
    return result;
}

void DeleteArchiveCopy(const CString& path) {
    std::error_code ignored;
    fs::remove(win32::NativePath(path.str()), ignored);
}
