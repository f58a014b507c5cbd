/*
 * Paths are resolved against a base folder and replaced by the full path the file search reports
 * once found. SettingPath only joins a relative setting to its folder and never checks that it
 * exists.
 */
#include "PathSearch.h"

#include <filesystem>
#include <system_error>

#include "afx/FileFind.h"
#include "win32/FileName.h"
#include "win32/FileSystemCall.h"

int GetPath(CString base, CString* path) {
    if (path->IsEmpty()) return 0;
    std::error_code ec;
    std::filesystem::path folder;
    if (base.IsEmpty()) {
        folder = win32::CurrentFolder(ec);
    } else {
        const auto named = win32::ResolveNoCase(win32::AbsolutePath(win32::NativePath(base.str()), ec));
        const auto status = std::filesystem::status(named, ec);
        if (!std::filesystem::exists(status)) return 0;
        // A base that names a file counts from that file's folder, so an ini file's own path can
        // serve as the base.
        folder = std::filesystem::is_directory(status) ? named : named.parent_path();
    }
    // Any failure while finding the folder yields 0 rather than a path put below an empty folder.
    if (ec) return 0;
    // Every relative path counts from the base, whatever folder the program was started from.
    if (win32::IsRelativePath(path->str())) *path = CString(win32::WidePath(folder)) + L"/" + *path;
    return FindExistingPath(path);
}

int FindExistingPath(CString* path) {
    if (path->IsEmpty()) return 0;
    CFileFind finder;
    if (!finder.FindFile(*path)) return 0;
    finder.FindNextFile();
    *path = finder.GetFilePath();
    return 1;
}

CString SettingPath(const CString& folder, const CString& value) {
    const CString path(win32::NormalizePathValue(value.str()));
    if (path.IsEmpty() || !win32::IsRelativePath(path.str())) return path;
    CString base = folder;
    while (base.GetLength() > 1 && base[base.GetLength() - 1] == L'/') base = base.Left(base.GetLength() - 1);
    // Trailing slashes were dropped above but a lone "/" is kept: folder "a//" with "b" gives
    // "a/b", and folder "/" gives "/b".
    return base == L"/" ? base + path : base + L"/" + path;
}
