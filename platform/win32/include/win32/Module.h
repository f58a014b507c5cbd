#pragma once
// The file of the running program, as the platform reports it.
#include <string>

#include "afx/Types.h"

using HMODULE = void*;

// The full path of the module's file; a null module is the program itself. At most size - 1
// characters and a zero are copied. Returns the number of characters copied; size when the
// path did not fit (the text is then cut); 0 when the path cannot be told (or for a module
// other than the program), with the system's cause as the last error.
DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size);
inline DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    return GetModuleFileName(module, buffer, size);
}

namespace win32 {

// Makes the program look as if it had been started from another file, so that a test can
// lay out an installation in a temporary folder. An empty path gives back the real one.
void SetProgramPathForTesting(std::wstring path);

}  // namespace win32
