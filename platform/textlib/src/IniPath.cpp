/*
 * Resolves path values of the program ini against the ini's folder and locates the thesaurus file
 * from them.
 */
#include "IniPath.h"

#include <vector>

#include "win32/FileName.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

namespace textlib {

namespace {

constexpr const wchar_t* kDefaultThesaurusName = L"Kestrin.thes";

}  // namespace

std::filesystem::path ResolveIniPath(const std::wstring& value, const std::filesystem::path& baseFolder) {
    if (value.empty()) return {};
    std::filesystem::path path = win32::NativePath(win32::NormalizePathValue(value));
    if (path.is_relative()) path = baseFolder / path;
    // The folding of "." and ".." is purely textual: the value "sub/../x.thes" against the folder
    // "cfg" gives "cfg/x.thes" in native separators.
    return path.lexically_normal();
}

std::wstring ReadIniString(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key) {
    return win32::GetPrivateProfileValue(section, key, L"", iniPath.c_str());
}

std::filesystem::path ThesaurusFileOf(const std::wstring& iniPath) {
    const std::filesystem::path iniFolder = win32::NativePath(iniPath).parent_path();
    std::wstring value = ReadIniString(iniPath, L"FILES", L"ThesaurusFile");
    // The default name is used both when the key is missing and when it is set to nothing.
    if (value.empty()) value = kDefaultThesaurusName;
    return win32::ResolveNoCase(ResolveIniPath(value, iniFolder));
}

}  // namespace textlib
