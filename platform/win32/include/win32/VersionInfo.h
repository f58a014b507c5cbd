#pragma once
// The program's version block. Keys are the "\\StringFileInfo\\040904b0\\..." paths of
// the Windows version resource: FileVersion, CompanyName, ProductName, ProductVersion.
#include <string>

namespace win32 {

// False for an unknown key.
bool QueryProgramVersionValue(const std::wstring& key, std::wstring& value);

}  // namespace win32
