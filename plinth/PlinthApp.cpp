#include "plinth/PlinthApp.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "afx/JobSecrets.h"
#include "afx/JobSecretsLearnt.h"
#include "common/LogText.h"
#include "plinth/LogMasking.h"
#include "plinth/PlinthCatalogueTable.h"
#include "common/MessageFormat.h"
#include "common/PathSearch.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

namespace {

// Built at load time, so that it exists before the first export is called and the program's
// own application object, built after it, stays the framework's current one.
CPlinthApp theApp;
[[maybe_unused]] const BOOL g_loaded = theApp.InitInstance();

constexpr LPCWSTR kMissing = L"ERROR";
constexpr LPCWSTR kUnknownUserField = L"???";

CString ReadSetting(LPCWSTR section, const CString& key, const CString& iniPath) {
    return CString(win32::GetPrivateProfileValue(section, key, kMissing, iniPath));
}

CString ReadPathSetting(LPCWSTR section, LPCWSTR key, const CString& iniPath) {
    return CString(win32::NormalizePathValue(ReadSetting(section, key, iniPath).str()));
}

}  // namespace

CPlinthApp::CPlinthApp() : CWinApp(L"Plinth") {}

CPlinthApp::~CPlinthApp() = default;

CPlinthApp& PlinthApp() { return theApp; }

BOOL CPlinthApp::InitInstance() {
    // Sockets need no start-up here: the library always loads.
    m_pLogFile = nullptr;
    return TRUE;
}

int CPlinthApp::Create(const CString& workshopFolder, const CString& callerIniPath, CStdioFile* logFile,
                       int logAsText, int logLevel, int online) {
    static constexpr LPCWSTR kMethod = L"Create()";
    m_sWorkshopFolder = workshopFolder;
    m_sCallerIniPath = callerIniPath;
    m_pLogFile = logFile;
    m_nLogAsText = logAsText;
    m_nLogLevel = logLevel;
    m_nOnline = online;

    CString folder = ReadPathSetting(L"Setting", L"PathToVeldHarvelInf", m_sCallerIniPath);
    // A folder written with a closing "\" is the same folder, as the program takes it.
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == L'/') folder = folder.Left(folder.GetLength() - 1);
    if (!GetPath(m_sCallerIniPath, &folder)) {
        LogRow(kMethod, 102, {folder});
        return 0;
    }
    m_sWorkshopIniPath = folder + L"/" + ReadPathSetting(L"Setting", L"VELDinfName", m_sCallerIniPath);
    if (!FindExistingPath(&m_sWorkshopIniPath)) {
        LogRow(kMethod, 102, {m_sWorkshopIniPath});
        return 0;
    }
    if (!GetDBLProperties() || !GetDBLPropertiesPlinth()) return 0;

    ReleaseBuffers();
    for (CString* field : {&m_UserData.userName, &m_UserData.firstName, &m_UserData.phone, &m_UserData.fax,
                           &m_UserData.email}) {
        *field = kUnknownUserField;
    }
    return 1;
}

int CPlinthApp::GetDBLProperties() { return ReadDblSettings(m_Dbl, L""); }

int CPlinthApp::GetDBLPropertiesPlinth() { return ReadDblSettings(m_DblPlinth, L"Plinth"); }

int CPlinthApp::ReadDblSettings(DblSettings& settings, std::wstring_view suffix) {
    static constexpr LPCWSTR kSection = L"HARVEL";
    const CString method = suffix.empty() ? L"GetDBLProperties()" : L"GetDBLPropertiesPlinth()";
    settings.timeout = static_cast<int>(GetPrivateProfileInt(kSection, L"DBLTimeoutPlinth", 0, m_sWorkshopIniPath));
    settings.port = static_cast<int>(GetPrivateProfileInt(kSection, L"DBLPortPlinth", 0, m_sWorkshopIniPath));
    const std::pair<CString*, LPCWSTR> texts[] = {
        {&settings.memoSendPrefix, L"DBLMemosend"},
        {&settings.memoReturnText, L"DBLMemoret"},
        {&settings.serverAddress, L"DBLAdress"},
    };
    for (const auto& [value, name] : texts) {
        const CString key = CString(name) + CString(std::wstring(suffix));
        *value = ReadSetting(kSection, key, m_sWorkshopIniPath);
        if (*value == kMissing) {
            LogRow(method, 122);
            LogRow(method, 121, {m_sWorkshopIniPath, kSection, key});
            return 0;
        }
    }
    return 1;
}

int CPlinthApp::Clear() {
    const CString key = m_Request.key;
    m_Request = DblRequestFields{};
    m_Request.key = key;
    m_Releases.clear();
    ReleaseBuffers();
    return 1;
}

int CPlinthApp::ResetExchange() {
    EmptyBuffers();
    m_Request.lines.clear();
    m_Releases.clear();
    return 1;
}

void CPlinthApp::TakeBuffers() {
    // Only what an exchange writes is ever read: the buffers need not start zeroed, and the
    // pages of a large one are taken only as far as a request or an answer reaches.
    for (std::unique_ptr<char[]>* buffer : {&m_SendBuffer, &m_ReceiveBuffer, &m_WorkBuffer}) {
        if (!*buffer) *buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    }
}

void CPlinthApp::EmptyBuffers() {
    // The received length counts the closing zero byte, so it can reach the buffer's size. What
    // was sent and received is overwritten: the answer may hold the key.
    if (m_SendBuffer) {
        std::memset(m_SendBuffer.get(), 0, std::min<std::size_t>(static_cast<std::size_t>(m_nRequestLength) + 1, kBufferBytes));
    }
    if (m_ReceiveBuffer) {
        std::memset(m_ReceiveBuffer.get(), 0, std::min<std::size_t>(static_cast<std::size_t>(m_nReceivedLength) + 1, kBufferBytes));
    }
    m_nRequestLength = 0;
    m_nReceivedLength = 0;
    m_bZeroClosed = false;
    m_Reading.reset();
}

void CPlinthApp::ReleaseBuffers() {
    EmptyBuffers();
    m_SendBuffer.reset();
    m_ReceiveBuffer.reset();
    m_WorkBuffer.reset();
}

int CPlinthApp::WriteLog(int level, const CString& method, const CString& rawText) {
    if (m_pLogFile == nullptr || !m_pLogFile->IsOpen()) return 0;
    // The text carries the back-end's values: it stays one line whatever they hold.
    const CString text = LogText(rawText);
    const CString time(win32::FormatLocalTime(L"%H%M%S", win32::Now()));
    CString line;
    // The method's name is the library's own word, as the program's before its lines.
    if (m_nLogLevel == 3 || m_nLogLevel == 4) afx::AddJobFixedText(method.str());
    switch (m_nLogLevel) {
    case 1:
    case 2:
        if (level <= m_nLogLevel) line.Format(L"%s:%s\r\n", time.GetString(), text.GetString());
        break;
    case 3:
        line.Format(L"%s:%s:%s\r\n", time.GetString(), method.GetString(), text.GetString());
        break;
    case 4:
        line.Format(L"%s:%s::%s:%s\r\n", time.GetString(), L"", method.GetString(), text.GetString());
        break;
    default:
        break;
    }
    // A line that the lent log refuses is dropped: the program, which owns the log, tells the
    // operator about it.
    try {
        if (!line.IsEmpty()) {
            if (m_nLogAsText) {
                m_pLogFile->WriteString(line);
            } else {
                const std::string bytes = win32::WideToAnsi(line.str());
                m_pLogFile->Write(bytes.data(), static_cast<UINT>(bytes.size()));
            }
        }
        m_pLogFile->Flush();
    } catch (const CFileException&) {
    }
    return 1;
}

int CPlinthApp::LogRow(const CString& method, int row, std::initializer_list<CString> arguments) {
    const wchar_t* text = FindPlinthCatalogueRow(row);
    return WriteLog(1, method, FormatThesaurusMessage(text ? text : L"", std::span(arguments.begin(), arguments.size())));
}

CString CPlinthApp::SentText() const {
    if (!m_SendBuffer) return CString();
    return CString(win32::AnsiToWide(std::string_view(m_SendBuffer.get(), static_cast<std::size_t>(m_nRequestLength))));
}

std::string_view CPlinthApp::ReceivedBytes() const {
    if (!m_ReceiveBuffer) return {};
    // The answer is every byte the server sent before it closed the connection, zero bytes too
    // (a UTF-16 answer holds one in every ASCII character); only the closing zero is no part of it.
    const std::size_t length = static_cast<std::size_t>(m_nReceivedLength) - (m_bZeroClosed ? 1 : 0);
    return std::string_view(m_ReceiveBuffer.get(), length);
}

const AnswerReading& CPlinthApp::Reading() {
    if (!m_Reading) {
        // The secrets of one answer, in all their readings, are masked on disk once.
        const afx::JobSecretsLearning learning;
        m_Reading = ReadAnswer(ReceivedBytes());
    }
    return *m_Reading;
}

CString CPlinthApp::AnswerForLog() { return CString(Reading().logCopy); }
