#pragma once
// The error code of the last failed platform call, kept per thread as the platform does,
// and the system's text for a code. Codes are the system's error numbers (errno).
#include <string>

#include "afx/Types.h"

namespace win32 {

DWORD GetLastError();
void SetLastError(DWORD error);
// The system's text for the code (an unknown code still gets a text that names it).
std::wstring SystemErrorText(DWORD error);

}  // namespace win32
