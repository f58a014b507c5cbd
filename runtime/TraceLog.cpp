// The library's log lines and the runtime's debug output into the program's log file.
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "runtime/BroskApp.h"
#include "runtime/ErrorState.h"
#include "runtime/SgCom25.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

namespace {
// Narrow characters of one runtime debug text, its terminating zero included.
constexpr std::size_t kDebugTextChars = 1024;
}  // namespace

CString CSgCom25::GetProperty(const CString& section, const CString& key) {
    // The reader strips quotes in place as it answers, so readers on two threads
    // (the caller's and the bus monitor's) must take turns; a lock of its own, so that a
    // log line never waits for another thread's runtime call.
    std::lock_guard lock(m_PropertiesLock);
    return m_Properties.GetValue(section, key);
}

int CSgCom25::TraceLog(int level, const CString& className, const CString& method, const CString& text,
                       CStdioFile* log) {
    if (log == nullptr || !log->IsOpen()) return 0;
    const int debugLevel = static_cast<int>(std::wcstol(GetProperty(m_sFileSection, L"DebugLevel").GetString(), nullptr, 10));
    const CString time(win32::FormatLocalTime(L"%H%M%S", win32::Now()));
    CString line;
    switch (debugLevel) {
        case 1:
        case 2:
            if (level > debugLevel) return 1;
            line = text.IsEmpty() ? FormatText(L"%s:\r\n", time.GetString())
                                  : FormatText(L"%s:%s\r\n", time.GetString(), text.GetString());
            break;
        case 3:
            line = FormatText(L"%s:%s:%s\r\n", time.GetString(), method.GetString(), text.GetString());
            break;
        case 4:
            line = FormatText(L"%s:%s::%s:%s\r\n", time.GetString(), className.GetString(), method.GetString(),
                              text.GetString());
            break;
        default:
            return 1;
    }
    log->WriteString(line);
    log->Flush();
    return 1;
}

int CSgCom25::WriteDebugText(CString text) {
    CStdioFile* log = m_pLogFile;
    if (log == nullptr || !log->IsOpen()) return 0;
    log->WriteString(text);
    log->Flush();
    return 1;
}

namespace {

void WriteRuntimeDebugText(const char* format, std::va_list args) {
    char buffer[kDebugTextChars];
    // A longer text is cut at the buffer's end.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    const CString text(win32::AnsiToWide(buffer));
    BroskApp().m_Manager.WriteDebugText(FormatText(L"%s\n", text.GetString()));
}

}  // namespace

void DebugOutput(const char* format, std::va_list args) { WriteRuntimeDebugText(format, args); }

void DebugChannelOutput(std::int32_t /*channel*/, const char* format, std::va_list args) {
    WriteRuntimeDebugText(format, args);
}
