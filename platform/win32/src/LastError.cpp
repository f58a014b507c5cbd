#include "win32/LastError.h"

#include <cstring>

#include "win32/CodePage.h"

namespace win32 {
namespace {

thread_local DWORD g_lastError = 0;

}  // namespace

DWORD GetLastError() { return g_lastError; }

void SetLastError(DWORD error) { g_lastError = error; }

std::wstring SystemErrorText(DWORD error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(static_cast<int>(error), buffer, sizeof buffer);
    return Utf8ToWide(text ? text : "");
}

}  // namespace win32
