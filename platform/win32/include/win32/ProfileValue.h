#pragma once
// A value of an ini file through the profile API, whole.
#include <functional>
#include <string>
#include <vector>

#include "afx/Types.h"

namespace win32 {

// The value of a key as GetPrivateProfileString finds it (the default when it finds none),
// whole however long it is: a setting read into a buffer would come out cut without a word.
std::wstring GetPrivateProfileValue(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR fileName);

// A zero-separated list of the profile API (the section names, a section's lines or keys),
// whole: `read` fills a buffer of the given size as the API does and is asked again with a
// larger one while its answer is the cut size. A list read into a fixed buffer would come out
// cut, or be dropped whole, and its keys would read as missing.
std::vector<std::wstring> GetPrivateProfileList(const std::function<DWORD(LPWSTR buffer, DWORD size)>& read);

}  // namespace win32
