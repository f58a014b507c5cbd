#pragma once
// Paths and texts from the program ini, as the text libraries read them.
#include <filesystem>
#include <string>

namespace textlib {

// A path value as written in an ini file, in native form (win32::NormalizePathValue); a
// relative value counts from `baseFolder`. An empty value stays empty.
std::filesystem::path ResolveIniPath(const std::wstring& value, const std::filesystem::path& baseFolder);

// The key's value, empty when the key or the file is missing.
std::wstring ReadIniString(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key);

// The thesaurus file that belongs to a program ini: [FILES] ThesaurusFile, resolved
// against the ini's folder; "Kestrin.thes" beside the ini when the key is not set. The
// name is matched without regard to case.
std::filesystem::path ThesaurusFileOf(const std::wstring& iniPath);

}  // namespace textlib
