// Creation and destruction of an ECU session with the search for the runtime's
// driver, gateway-description and ECU-description files.
#include <cwchar>
#include <filesystem>

#include "afx/FileFind.h"
#include "common/DriverCodes.h"
#include "common/PathSearch.h"
#include "dorvex/Lifecycle.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/SgCom25.h"
#include "brosk/binding/TranslateText.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Window.h"

namespace {

// wcstol reads base-10 digits up to the first non-digit, so "12ab" gives 12. Empty or non-numeric
// text gives 0.
int ToNumber(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

// The returned table points into each string of paths and ends with one null entry, so two paths
// give three entries. It is only valid while paths is unchanged and table is not rebuilt.
const char* const* NullTerminated(const std::vector<std::string>& paths, std::vector<const char*>& table) {
    table.clear();
    for (const auto& path : paths) table.push_back(path.c_str());
    table.push_back(nullptr);
    return table.data();
}

// Every entry that matches the pattern, dots and (when asked) folders left out, in
// the search's order.
template <typename Visit>
void ForEachMatch(const CString& pattern, bool skipFolders, Visit&& visit) {
    CFileFind finder;
    // FindFile only starts the search. FindNextFile must run before each entry is read, and it
    // returns FALSE when it loads the last entry, so that last entry is still visited.
    BOOL more = finder.FindFile(pattern);
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || (skipFolders && finder.IsDirectory())) continue;
        // A visitor that returns false ends the search early.
        if (!visit(finder.GetFilePath())) break;
    }
}

}  // namespace

CSgCom25::CSgCom25() : m_sClassName(L"CSgCom25") {}

CSgCom25::~CSgCom25() = default;

CSgCom25* CSgCom25::CreateSgCom(CString* propertyFile, CString* dataDirectory, CString* fileSection,
                                CString* runtimeSection, CStdioFile* log, int creationValue) {
    // The log and both paths are stored before the session exists, so a failure later in this
    // method cannot leave them unset.
    m_pLogFile = log;
    BroskApp().m_bLentLogLineLost = false;
    m_sPropertyFile = *propertyFile;
    m_sDataDirectory = *dataDirectory;

    // The session is allocated here and must be released through DestroySgCom.
    auto* session = new CSgCom25;
    session->m_sFileSection = *fileSection;
    session->m_sDorvexSection = *runtimeSection;
    BroskApp().m_nCreationValue = creationValue;

    session->m_Properties.Load(*propertyFile);

    const CString driverName = session->GetProperty(session->m_sDorvexSection, L"DORVEXDriver");
    // Names are compared without regard to case, and the first match wins. With no match,
    // m_nDriverValue keeps the value the constructor gave it.
    for (const auto& driver : kDriverCodes) {
        if (driverName.CompareNoCase(driver.name) == 0) {
            session->m_nDriverValue = DorvexDriverValue(driver.code);
            break;
        }
    }
    // A PIN above the WORD range wraps around, so 70000 becomes 4464.
    session->m_nPin = static_cast<WORD>(ToNumber(session->GetProperty(L"FPS", L"PIN")));

    const CString& files = session->m_sFileSection;
    // Taken as the program's start-up checked them: relative ones below the data directory.
    const CString driverPattern = SettingPath(*dataDirectory, session->GetProperty(files, L"DriverPath"));
    const CString gbfPattern = SettingPath(*dataDirectory, session->GetProperty(files, L"gbfFile"));
    const CString cbfFolder = SettingPath(*dataDirectory, session->GetProperty(files, L"cbfPath"));
    // The driver, gateway and ECU searches each write their own trace lines to the log passed in.
    session->Get_DriverPath_Files(driverPattern, log);
    session->Get_GBF_Files(gbfPattern, log);
    session->Get_CBF_Files(cbfFolder, log);

    // The level comes from the file section but is used by both runtime switches below.
    const int debugLevel = ToNumber(session->GetProperty(files, L"DebugLevel"));
    // Only the exact text "1" turns this on, so "true" or " 1" leaves debug output off.
    if (session->GetProperty(session->m_sDorvexSection, L"EnableDORVEXDebug") == L"1") {
        DorvexSetDebugLevel(debugLevel);
        DorvexSetDebugInfoCallback(DebugOutput);
        DorvexSetDebugErrorCallback(DebugOutput);
        DorvexSetDebugSwitch(2);
    }
    if (session->GetProperty(session->m_sDorvexSection, L"EnableDORVEXChannelDebug") == L"1") {
        DorvexSetChannelDebugLevel(debugLevel);
        DorvexSetChannelDebugInfoCallback(DebugChannelOutput);
        DorvexSetChannelDebugErrorCallback(DebugChannelOutput);
        DorvexSetDebugSwitch(2);
    }
    return session;
}

int CSgCom25::DestroySgCom(CSgCom25* session) {
    if (session != nullptr) {
        // The stop flag is raised before ownership is settled, so a monitor that keeps the session
        // still sees the request to end.
        session->m_bStopMonitoring = 1;
        // Handed over in one step: either the monitor has ended and the session goes now, or
        // the monitor sees the hand-over when it ends and frees the session itself.
        int running = kMonitorRunning;
        if (!session->m_bMonitoringRunning.compare_exchange_strong(running, kMonitorOwnsSession)) {
            FreeSession(session);
        }
    }
    // The log is cleared and 0 returned even when session is null.
    m_pLogFile = nullptr;
    return 0;
}

void CSgCom25::FreeSession(CSgCom25* session) {
    // The properties are freed before the object holding them is deleted.
    session->m_Properties.Free();
    delete session;
}

int CSgCom25::Get_DriverPath_Files(CString pattern, CStdioFile* log) {
    CString found;
    // The driver is a file: a folder that the pattern matches too is none.
    ForEachMatch(pattern, true, [&found](const CString& path) {
        found = path;
        return false;
    });
    m_sDriverPath = win32::WidePathToAnsi(found.str());
    TraceLog(1, m_sClassName, L"Get_DriverPath_Files()", TranslateText(CString(L"@22411"), found), log);
    return 1;
}

int CSgCom25::Get_GBF_Files(CString pattern, CStdioFile* log) {
    // The gateway descriptions are files, as the start-up accepts them.
    AddDescriptionFiles(pattern, true, m_GbfFiles, L"Get_GBF_Files()", L"@22412", log);
    // The list is never cleared here, so a second call adds to the earlier entries up to the same
    // bound.
    m_nGbfFileCount = static_cast<int>(m_GbfFiles.size());
    return 1;
}

int CSgCom25::Get_CBF_Files(CString directory, CStdioFile* log) {
    // The "*.cbf" wildcard is joined to the folder as a native path, so a trailing separator on
    // directory is not needed.
    const CString pattern = CString(win32::WidePath(win32::NativePath(directory.str()) / "*.cbf"));
    AddDescriptionFiles(pattern, true, m_CbfFiles, L"Get_CBF_Files()", L"+1:@22410", log);
    m_nCbfFileCount = static_cast<int>(m_CbfFiles.size());
    return 1;
}

void CSgCom25::AddDescriptionFiles(const CString& pattern, bool skipFolders, std::vector<std::string>& list,
                                   const wchar_t* method, const wchar_t* message, CStdioFile* log) {
    ForEachMatch(pattern, skipFolders, [&](const CString& path) {
        // The list the runtime takes is bounded; further matches are not loaded.
        if (list.size() >= SG_MAX_FILE_LIST) return false;
        list.push_back(win32::WidePathToAnsi(path.str()));
        TraceLog(1, m_sClassName, method, TranslateText(CString(message), path), log);
        return true;
    });
}

// The table is rebuilt on each call, which invalidates any pointer returned earlier.
const char* const* CSgCom25::GbfFileList() { return NullTerminated(m_GbfFiles, m_GbfFileTable); }

const char* const* CSgCom25::CbfFileList() { return NullTerminated(m_CbfFiles, m_CbfFileTable); }

void ReplaceNonAsciiChars(wchar_t* text) {
    for (; *text != L'\0'; ++text) {
        // Only codes above 128 are replaced, so 128 itself stays. They become 'x' here but '?' in
        // ReplaceNonAsciiInString.
        if (static_cast<unsigned long>(*text) > 128) *text = L'x';
    }
}

void ReplaceNonAsciiInString(CString& text) {
    for (wchar_t& ch : text.str()) {
        if (static_cast<unsigned long>(ch) > 128) ch = L'?';
    }
}

int PumpMessages() {
    MSG message;
    // At most one queued message is handled per call, and the result is 1 whether or not one was
    // waiting.
    if (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    return 1;
}
