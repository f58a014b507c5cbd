#pragma once
// The profile (ini) API. Files are read as Windows-1252 text ("\r\n" or "\n" lines);
// section names and keys are compared without regard to case; sections of the same
// name are read by position, so a key missing from the first is found in the next.
// Buffer results are cut to fit, as the Windows API does, and report the length
// written (size - 1 for a value, size - 2 for a list, when it did not fit).
#include "afx/Types.h"

DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                              LPWSTR buffer, DWORD size, LPCWSTR fileName);
UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);
// Zero-separated names, closed by a second zero.
DWORD GetPrivateProfileSectionNames(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Zero-separated "key=value" lines of the first section of that name, closed by a second zero.
DWORD GetPrivateProfileSection(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Writes or replaces a key (a null value deletes it; a null key deletes the section);
// the file is written whole under a temporary name and renamed, so a reader never sees half of it.
BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

namespace win32 {

// The lines of the occurrence-th section of that name (0 is the first), as
// GetPrivateProfileSection gives them: a reader that keeps every section of the file
// apart (two sections of one name, or names written in another case) reads each by position.
DWORD GetPrivateProfileSectionAt(LPCWSTR section, DWORD occurrence, LPWSTR buffer, DWORD size, LPCWSTR fileName);

}  // namespace win32
