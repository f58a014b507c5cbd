// The log file of the job: UTF-16LE with a byte-order mark, one flushed line per write,
// so that the file is complete on disk whenever the return documentation reads it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "afx/JobSecrets.h"
#include "LogLine.h"
#include "afx/MessageBox.h"
#include "kestrin/ecudata/CommonData.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/LastError.h"
#include "win32/VersionInfo.h"

namespace {

constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
constexpr int kLogNotWrittenRow = 1270;
constexpr int kLogKeptAsSecondBackupRow = 1448;
constexpr int kLogNotKeptRow = 1449;

// Runs a write of the log; a write that the file refuses is noted with the engine.
template <typename Write>
void TryLogWrite(CCommonData& engine, const Write& write) {
    try {
        write();
    } catch (const CFileException& error) {
        engine.NoteLogWriteFailure(error);
    }
}

void ShowLogFileError() {
    CString text;
    FormatMessageText(&text, L"@64569");
    AfxMessageBox(text, MB_ICONERROR);
}

// The backup's name: the log's name with its last three letters made "old" ("Kestrin.log" ->
// "Kestrin.old"), in the log's folder. A name that ends in "old" already (in any letter case,
// as the platform compares names) or is too short to lose three letters keeps them all and
// gains ".old": the backup never is the log itself, nor lies in another folder.
CString BackupName(const CString& logPath) {
    const int nameStart = logPath.ReverseFind(L'/') + 1;
    const CString name = logPath.Mid(nameStart);
    const bool keepsName = name.GetLength() <= 3 || name.Right(3).CompareNoCase(L"old") == 0;
    return keepsName ? logPath + L".old" : logPath.Left(logPath.GetLength() - 3) + L"old";
}

CString ProgramFileName(const CString& exePath) {
    int slash = exePath.ReverseFind(L'/');
    int backslash = exePath.ReverseFind(L'\\');
    return exePath.Mid((slash > backslash ? slash : backslash) + 1);
}

}  // namespace

int CCommonData::WriteLog(CStdioFile* logFile, int level, CString className, CString methodName, CString message) {
    std::wstring line;
    if (!FormatLogLine(KestrinApp()->m_nDebugLevel, level, className, methodName, message, &line)) {
        return WriteLogText(logFile, CString());
    }
    return WriteLogText(logFile, CString(std::move(line)));
}

int CCommonData::WriteLogText(CStdioFile* logFile, const CString& text) {
    TryLogWrite(*this, [logFile, &text] {
        if (!text.IsEmpty()) logFile->WriteString(text);
        logFile->Flush();
    });
    return 1;
}

// The log is where a job's lines go: when it refuses them, stderr is the only place left to
// say so, once, with the file and the cause.
void CCommonData::NoteLogWriteFailure(const CFileException& error) {
    // From here on the libraries' gates let no request change the ECU.
    KestrinApp()->m_JobState.NoteLogLost();
    std::lock_guard lock(m_LogWriteFailureLock);
    if (m_bLogWriteFailed.exchange(true)) return;
    // A log cut by another program (truncated in place) lost what the job wrote before.
    const CString cause = KestrinApp()->m_LogFile.WasCut()
                              ? CString(L"sie ist kürzer als das, was der Auftrag in sie geschrieben hat")
                              : CString(win32::AnsiToWide(std::strerror(error.m_cause)));
    FormatMessageText(&m_strLogWriteFailure, LoadCatalogueRow(kLogNotWrittenRow), error.m_strFileName, cause);
    afx::WriteLineToStderr(m_strLogWriteFailure.str());
}

CString CCommonData::LogWriteFailureText() const {
    std::lock_guard lock(m_LogWriteFailureLock);
    return m_bLogWriteFailed ? m_strLogWriteFailure : CString();
}

int CCommonData::BackupLogFile(CString* note) {
    note->Empty();
    m_strLogBackupPath = BackupName(m_strLogFilePath);
    const std::filesystem::path from = win32::NativePath(m_strLogFilePath.str());
    std::error_code ignored;
    // Only a file is kept as the backup: a folder at the log's path stays where it is with
    // all it holds, and the log then cannot be opened there.
    const auto kind = std::filesystem::symlink_status(from, ignored).type();
    if (kind == std::filesystem::file_type::not_found || kind == std::filesystem::file_type::none ||
        std::filesystem::is_directory(from, ignored)) {
        return 1;
    }
    // An empty file is no previous log (every log begins with its mark and header): it is the
    // one this job holds before it writes, and it must not replace the backup. Its name goes,
    // so that the log is a file made new at the path; where it cannot go (a read-only folder),
    // it is moved as any previous log, and a move that fails too is told with its cause.
    if (std::error_code unknown; std::filesystem::file_size(from, unknown) == 0 && !unknown) {
        if (std::error_code kept; std::filesystem::remove(from, kept) || !kept) return 1;
    }
    std::error_code failed;
    const std::filesystem::path to = win32::NativePath(m_strLogBackupPath.str());
    std::filesystem::rename(from, to, failed);
    if (!failed) {
        // A log that is a hard link to its backup is the backup already, and the rename left
        // both names: the log's own name goes, so that the new log is a file made new.
        std::error_code unknown;
        if (std::filesystem::exists(std::filesystem::symlink_status(from, unknown)) &&
            std::filesystem::equivalent(from, to, unknown) && !unknown) {
            std::filesystem::remove(from, unknown);
        }
        return 1;
    }

    // A backup that cannot be replaced (a folder of its name, an immutable file) must not cost
    // the previous log: it goes to a second name beside it, or the job does not start.
    const CString backup = m_strLogBackupPath;
    const CString second = backup + L".1";
    const CString cause(win32::AnsiToWide(std::strerror(failed.value())));
    std::error_code secondFailed;
    std::filesystem::rename(from, win32::NativePath(second.str()), secondFailed);
    if (!secondFailed) {
        m_strLogBackupPath = second;
        FormatMessageText(note, LoadCatalogueRow(kLogKeptAsSecondBackupRow), second, backup, cause);
        return 1;
    }
    FormatMessageText(note, LoadCatalogueRow(kLogNotKeptRow), m_strLogFilePath, backup, second, cause);
    return 0;
}

int CCommonData::OpenLogFile(CStdioFile* logFile, int* cause) {
    // Held before its first byte: the file the job writes is the one it holds, and one put at
    // the path meanwhile (another job's log through a link) is neither cut nor written.
    CFileException error;
    if (!logFile->Open(m_strLogFilePath,
                       CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::modeHeld |
                           CStdioFile::shareDenyNone | CStdioFile::typeBinary,
                       &error)) {
        if (cause) *cause = error.m_cause;
        // Another job's log is no log that cannot be written: the caller refuses the start.
        if (error.m_cause != EWOULDBLOCK) ShowLogFileError();
        return 0;
    }
    // The header flushes the mark together with its own lines. A log that takes neither
    // stays open: the job learns of it before it starts on the ECU.
    TryLogWrite(*this, [logFile] { logFile->Write(kByteOrderMark, sizeof kByteOrderMark); });
    WriteLogHeader(logFile);
    return 1;
}

int CCommonData::WriteLogHeader(CStdioFile* logFile) {
    CString fileVersion;
    CString companyName;
    CString productName;
    ReadProgramVersionInfo(fileVersion, companyName, productName);

    CString displayName;
    FormatMessageText(&displayName, L"@36606");
    CString title;
    FormatMessageText(&title, L"@102514", displayName);
    CString header = title + L" (" + ProgramFileName(KestrinApp()->m_sExePath) + L")\r\n";

    CString versionLine;
    FormatMessageText(&versionLine, L"@1662", fileVersion);
    header += versionLine + L"\r\n";

    header += companyName + L"\r\n";

    CString dateLine;
    FormatMessageText(&dateLine, L"@5689");
    const std::wstring date = win32::FormatLocalTime(L" %A, %B %d, %Y", win32::Now());
    // The day's and the month's names are the program's own words: a short first name does not
    // mask them inside them ("Ece" in "December").
    afx::AddJobFixedText(date);
    header += dateLine + CString(date) + L"\r\n";

    header += L" \r\n";
    return WriteLogText(logFile, header);
}

void CCommonData::ReadProgramVersionInfo(CString& fileVersion, CString& companyName, CString& productName) {
    const std::wstring block = L"\\StringFileInfo\\040904b0\\";
    std::wstring value;
    if (win32::QueryProgramVersionValue(block + L"FileVersion", value)) fileVersion = value;
    if (win32::QueryProgramVersionValue(block + L"CompanyName", value)) companyName = value;
    if (win32::QueryProgramVersionValue(block + L"ProductName", value)) productName = value;
}

int CCommonData::ReopenLogFile(CStdioFile* logFile) {
    CFileException error;
    // The job's own log, never a file created anew at its path: the log is begun once. One
    // no longer at its path (removed, replaced) has lost its lines for whoever reads it there.
    const bool reopened = logFile->ReopenHeld(&error);
    if (reopened && !logFile->IsStillAtPath()) error.m_cause = ENOENT;
    if (!reopened || error.m_cause != 0) {
        // The lines meant for it are lost as a refused write's are.
        error.m_strFileName = m_strLogFilePath;
        NoteLogWriteFailure(error);
        ShowLogFileError();
        return 0;
    }
    return 1;
}

int CCommonData::CloseAndCopyLogFile(CStdioFile* logFile) {
    // Closed on purpose: no line after it. The lock keeps the close from meeting the OK
    // button's reopen, line and close halfway.
    // A log that the OK button left closed until the next write is closed for good as well.
    std::lock_guard lock(g_LogFileLock);
    WriteLogText(logFile, CString());
    logFile->Close();
    return 1;
}
