#pragma once
// The library's one application object: built when the library is loaded, before any export
// can be called. Between the exports all state of a key calculation lives here.
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"
#include "afx/StdioFile.h"
#include "afx/WinApp.h"
#include "plinth/AnswerReading.h"

// The settings of one set of back-end keys of the workshop system's ini.
struct DblSettings {
    int port = 0;
    int timeout = 0;            // seconds; 0: the default time-out
    CString memoSendPrefix;     // sent ahead of the request
    CString memoReturnText;
    CString serverAddress;      // dotted IPv4 address
};

struct DblUserData {
    CString userId;
    CString userName;
    CString firstName;
    CString phone;
    CString fax;
    CString email;
};

struct ReleaseMetaData {
    CString ascReleaseVersion;
    CString xmlSchemaVersion;
    CString xmlSchemaName;
};

// The texts that the request documents carry, and the lines of the request being built.
struct DblRequestFields {
    CString fin;
    CString accessmode;
    CString pelgrinName;
    CString variante;
    CString seed;
    CString key;
    CString sparte;
    CString baureihe;
    CString sourceSystem;
    CString timestamp;
    CString sourceApplication;
    CString onlineFlag;
    std::vector<CString> lines;
};

// The fields of the caller's key record that the key request carries.
struct KeyRequestFields {
    CString fin;
    CString accessmode;
    CString pelgrinName;
    CString variante;
    CString seed;
    CString sparte;
    CString baureihe;
};

class CPlinthApp : public CWinApp {
public:
    // Both exchange buffers hold at most this many bytes and a closing zero. The buffers are
    // taken when an exchange needs them and given back when the client is created or destroyed.
    static constexpr int kBufferBytes = 1000000;

    CPlinthApp();
    ~CPlinthApp() override;

    BOOL InitInstance() override;

    int Create(const CString& workshopFolder, const CString& callerIniPath, CStdioFile* logFile, int logAsText,
               int logLevel, int online);
    int Clear();
    int ResetExchange();
    int WriteLog(int level, const CString& method, const CString& text);
    // The catalogue row with its placeholders filled, written at level 1.
    int LogRow(const CString& method, int row, std::initializer_list<CString> arguments = {});

    // The key-calculation sequence.
    int CreateXMLData(const KeyRequestFields& record);
    int SendXMLDataToDBL();
    int GetDBLVersion(ReleaseMetaData& release);
    int GetMaintenanceData(const ReleaseMetaData& release);
    int GetUID(const ReleaseMetaData& release);

    // The answers.
    int CheckResponse_KeyCalculation();
    int CheckResponse_UID();
    int ParseUID(const AnswerReading& reading);
    int CheckResponse_MaintenanceData();
    int CheckResponse_DBLVersion(ReleaseMetaData& release);
    int ParseReleaseMetaData(const AnswerReading& reading, ReleaseMetaData& release);

    // The request documents.
    int SetHeaderFields(const CString& sourceApplication);
    int MakeTimestamp();
    int CreateXMLDataStream(const ReleaseMetaData& release);
    int CreateXMLDataStream_UID(const ReleaseMetaData& release);
    int CreateXMLDataStream_MaintenanceData(const ReleaseMetaData& release);
    int CreateXMLDataStream_DBLVersion();

    // The TCP exchange: 0 answer received, -2 to -6 as the exports report them.
    int SendData();
    // Appends behind the received bytes; false, changing nothing, when more than 999,999 bytes
    // (with the closing zero byte: 1,000,000) would then be held.
    bool AppendReceived(const char* bytes, int count, bool closingZero = false);

    // The request as sent and the answer as received: all the bytes the server sent, up to the
    // closing zero byte the exchange adds behind them.
    // It is read once, when a check or the log first needs it; the log takes it only masked.
    CString SentText() const;
    std::string_view ReceivedBytes() const;
    const AnswerReading& Reading();
    CString AnswerForLog();

    CString m_sWorkshopFolder;
    CStdioFile* m_pLogFile = nullptr;
    int m_nLogLevel = 1;
    int m_nOnline = 0;
    DblSettings m_Dbl;              // primary keys
    DblSettings m_DblPlinth;        // keys with the suffix Plinth
    int m_nShowKey = 0;
    DblRequestFields m_Request;
    int m_nRequestLength = 0;
    int m_nReceivedLength = 0;
    std::unique_ptr<char[]> m_SendBuffer;      // null until an exchange needs them
    std::unique_ptr<char[]> m_ReceiveBuffer;
    std::unique_ptr<char[]> m_WorkBuffer;      // the received chunks
    int m_nFallbackAllowed = 0;
    DblUserData m_UserData;
    std::vector<ReleaseMetaData> m_Releases;
    CString m_sCallerIniPath;
    CString m_sWorkshopIniPath;
    int m_nLogAsText = 1;

private:
    std::optional<AnswerReading> m_Reading;   // of the answer in the receive buffer
    bool m_bZeroClosed = false;               // the received length counts the closing zero byte
    void TakeBuffers();
    // Overwrites what the buffers hold and sets both lengths to 0.
    void EmptyBuffers();
    void ReleaseBuffers();
    int GetDBLProperties();
    int GetDBLPropertiesPlinth();
    int ReadDblSettings(DblSettings& settings, std::wstring_view suffix);
    // The first eight lines of the key-calculation and user-data requests.
    void AppendRequestHeader(const ReleaseMetaData& release, const CString& businessCase);
    // 1 when the answer has a status that reads as 0; else its row (113 or 114) is logged.
    int CheckStatusZero(const wchar_t* method, const AnswerReading& reading);
    // Fills the send buffer from the prefix and the request lines; 0 when it does not fit.
    int FillSendBuffer(const CString& prefix);
    // One preparatory exchange: build, send, check.
    template <typename Build, typename Check>
    int RunExchange(const wchar_t* method, int ownRow, Build build, Check check);
    void LogRequestLines(const std::string& copy);
    void LogAnswer();
};

CPlinthApp& PlinthApp();
