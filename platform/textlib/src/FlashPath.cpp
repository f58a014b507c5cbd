/*
 * Builds a vehicle's online data folder by joining the FlashRoot value of the ini with the FIN.
 */
#include "FlashPath.h"

#include "IniPath.h"
#include "win32/FileName.h"

namespace textlib {

namespace {

// Any "..", even one inside a name such as "a..b", is refused.
bool IsPlainFolderName(const std::wstring& name) {
    return !name.empty() && name != L"." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\\') == std::wstring::npos && name.find(L"..") == std::wstring::npos;
}

}  // namespace

std::optional<std::filesystem::path> FlashFolderOf(const std::wstring& iniPath, const std::wstring& fin) {
    // The FIN is checked before the ini is read. An unset FlashRoot resolves to an empty path and
    // gives nothing.
    if (!IsPlainFolderName(fin)) return std::nullopt;
    const std::filesystem::path root =
        ResolveIniPath(ReadIniString(iniPath, L"Online", L"FlashRoot"), win32::NativePath(iniPath).parent_path());
    if (root.empty()) return std::nullopt;
    return root / win32::NativePath(fin);
}

}  // namespace textlib
