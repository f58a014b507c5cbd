#pragma once
// Base of the parametrization engine: the log-file settings and the log writer that
// the whole program uses. The ECU reads of the engine are added by their own files.
#include "afx/CString.h"
#include "afx/StdioFile.h"

class CCommonData {
public:
    CCommonData();
    virtual ~CCommonData();
    CCommonData(const CCommonData&) = delete;
    CCommonData& operator=(const CCommonData&) = delete;

    // Writes one line in the form the application's debug level chooses and flushes, as
    // WriteLogText does. Always 1.
    int WriteLog(CStdioFile* logFile, int level, CString className, CString methodName, CString message);
    // Writes the text as it stands and flushes. A log that the status dialog's OK button left
    // closed until the next write still takes it; a log closed on purpose, or not yet opened,
    // takes nothing. Always 1.
    int WriteLogText(CStdioFile* logFile, const CString& text);

    // Moves an existing log at m_strLogFilePath to its backup ("...old"), replacing an
    // older backup; a failed move is not reported (opening then truncates the old log).
    void BackupLogFile();
    // Creates the log at m_strLogFilePath with its byte-order mark and header; 0 after a message box.
    int OpenLogFile(CStdioFile* logFile);
    int WriteLogHeader(CStdioFile* logFile);
    void ReadProgramVersionInfo(CString& fileVersion, CString& companyName, CString& productName);
    // Opens the closed log again for appending; 0 after a message box.
    int ReopenLogFile(CStdioFile* logFile);
    // Flushes and closes the log when it is open. Always 1.
    int CloseAndCopyLogFile(CStdioFile* logFile);

    // 1 when the ECU variant (any letter case) reports its serial number as characters.
    int IsSerialNumberAscii(const CString& ecuName);

    CString m_strLogFilePath;
    CString m_strLogBackupPath;
    CString m_strProtocol;
    CString m_strClassName;
    CString m_strCBFVersion;
    CString m_strSGMLVersion;
    int m_bEuroVI = 0;
    int m_bEngineZKB = 0;
};
