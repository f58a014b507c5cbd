#pragma once
// A value of an ini file through the profile API, whole.
#include <string>

#include "afx/Types.h"

namespace win32 {

// The value of a key as GetPrivateProfileString finds it (the default when it finds none),
// whole however long it is: a setting read into a buffer would come out cut without a word.
std::wstring GetPrivateProfileValue(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR fileName);

}  // namespace win32
