// The library's log lines and the runtime's debug output into the program's log file.
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "afx/JobSecrets.h"
#include "common/LogText.h"
#include "LogLine.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/SgCom25.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

namespace {
// Narrow characters of one runtime debug text, its terminating zero included.
constexpr std::size_t kDebugTextChars = 1024;

// A line that the lent log refuses is dropped: the program, which owns the log, tells the
// operator about it. The gate to the ECU notes it, so that nothing changes the ECU any more.
void WriteLent(CStdioFile* log, LPCWSTR text) {
    try {
        log->WriteString(text);
        log->Flush();
    } catch (const CFileException&) {
        BroskApp().m_bLentLogLineLost = true;
    }
}
}  // namespace

CString CSgCom25::GetProperty(const CString& section, const CString& key) {
    // The reader strips quotes in place as it answers, so readers on two threads
    // (the caller's and the bus monitor's) must take turns; a lock of its own, so that a
    // log line never waits for another thread's runtime call.
    std::lock_guard lock(m_PropertiesLock);
    return m_Properties.GetValue(section, key);
}

int CSgCom25::TraceLevel() {
    // The session's settings are read once, when it is made: the level is taken from them once.
    int debugLevel = m_nTraceLevel.load(std::memory_order_relaxed);
    if (debugLevel == kTraceLevelUnread) {
        debugLevel = static_cast<int>(std::wcstol(GetProperty(m_sFileSection, L"DebugLevel").GetString(), nullptr, 10));
        m_nTraceLevel.store(debugLevel, std::memory_order_relaxed);
    }
    return debugLevel;
}

bool CSgCom25::TraceShows(int level) { return LogLineShown(TraceLevel(), level); }

int CSgCom25::TraceLog(int level, const CString& className, const CString& method, const CString& text,
                       CStdioFile* log) {
    if (log == nullptr || !log->IsOpen()) return 0;
    std::wstring line;
    if (!FormatLogLine(TraceLevel(), level, className, method, text, &line)) return 1;
    WriteLent(log, line.c_str());
    return 1;
}

int CSgCom25::WriteDebugText(CString text) {
    CStdioFile* log = m_pLogFile;
    if (log == nullptr || !log->IsOpen()) return 0;
    WriteLent(log, text);
    return 1;
}

namespace {

bool IsNameChar(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// The runtime's own words in its debug text: the names of its functions and of their arguments
// (a name right before "(" or "="), outside the quoted texts it was handed. A short secret does
// not mask them inside them, as the thesaurus's words ("Ann" in "channel=1").
void TakeRuntimeWords(const char* text) {
    std::string words;
    bool quoted = false;
    std::size_t nameBegin = 0;
    for (std::size_t at = 0; text[at] != '\0'; ++at) {
        const char ch = text[at];
        if (ch == '"') quoted = !quoted;
        if (quoted || IsNameChar(ch)) continue;
        if ((ch == '(' || ch == '=') && nameBegin < at) words.append(text + nameBegin, at - nameBegin).append(1, ' ');
        nameBegin = at + 1;
    }
    if (!words.empty()) afx::AddJobFixedText(win32::AnsiToWide(words));
}

void WriteRuntimeDebugText(const char* format, std::va_list args) {
    char buffer[kDebugTextChars];
    // A longer text is cut at the buffer's end.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    TakeRuntimeWords(buffer);
    const CString text(win32::AnsiToWide(buffer));
    BroskApp().m_Manager.WriteDebugText(FormatText(L"%s\n", LogText(text).GetString()));
}

}  // namespace

void DebugOutput(const char* format, std::va_list args) { WriteRuntimeDebugText(format, args); }

void DebugChannelOutput(std::int32_t /*channel*/, const char* format, std::va_list args) {
    WriteRuntimeDebugText(format, args);
}
