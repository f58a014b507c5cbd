// The job's environment: the program ini beside the program, the workshop system's ini, the
// text libraries, the debug level, the log file, the temporary folder and the files that the
// ini names. Every failure ends with a message box, so that the operator sees why the
// program stops before its status dialog is up.
#include "common/LogText.h"
#include "kestrin/shell/Environment.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "afx/FileFind.h"
#include "afx/JobSecrets.h"
#include "afx/MessageBox.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "kestrin/shell/TempFiles.h"
#include "kestrin/shell/TempFolderCheck.h"
#include "tavlo/Tavlo.h"
#include "textlib/Glossik.h"
#include "textlib/Wordal.h"
#include "win32/FileName.h"
#include "win32/Stop.h"
#include "win32/FileSystemCall.h"
#include "win32/LastError.h"
#include "win32/LockFile.h"
#include "win32/CodePage.h"
#include "win32/Module.h"

namespace {

// A read of the job's settings or files that the machine refused (win32/Stop.h).
bool SurroundingsFailed() { return win32::SurroundingsFailureCause() != 0; }


// The program path is taken whole: a cut path would name an ini that is not the program's.
constexpr DWORD kProgramPathChars = 4096;
constexpr int kLogNameRow = 1445;
constexpr LPCWSTR kEnvironmentMethod = L"Environment()";
constexpr LPCWSTR kLogNameFailureCode = L"020000003";
// A temporary folder that is no folder of the job's own is a faulty setting of the
// environment, as a log that cannot be named is.
constexpr LPCWSTR kTempFolderFailureCode = L"020000003";
constexpr int kTempFolderRefusedRow = 1272;
constexpr int kTempFolderNotEmptiedRow = 1273;

CString PathValue(const CString& value) { return CString(win32::NormalizePathValue(value.str())); }

bool IsRelative(const CString& path) { return win32::IsRelativePath(path.str()); }

CString FolderOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash >= 0 ? path.Left(slash) : CString();
}

// The path with the extension of its file name replaced; added when the name has none.
CString WithExtension(const CString& path, LPCWSTR extension) {
    const int dot = path.ReverseFind(L'.');
    return (dot > path.ReverseFind(L'/') ? path.Left(dot) : path) + extension;
}

// Like every box of the shell, logged with its answer once the log is open.
void ErrorBox(const CString& text) { ShellMessageBox(text, MB_ICONERROR); }

// A file or folder of the program ini's [FILES]: relative ones count from the program folder.
CString ProgramFileSetting(const CKestrinApp& app, LPCWSTR key) {
    return SettingPath(app.m_sProgramFolder, ReadPathSetting(L"FILES", key, L"", app.m_sAppIniPath));
}

// The ECU description folders: below the program folder as the ini names them, or the
// default folder beside the program folder.
CString DescriptionFolder(const CKestrinApp& app, LPCWSTR key, LPCWSTR defaultName) {
    const CString folder = ProgramFileSetting(app, key);
    if (folder.IsEmpty()) return FolderOf(app.m_sProgramFolder) + L"/Data/" + defaultName;
    return folder;
}

int ReadDebugLevel(const CString& iniPath) {
    const CString value = ReadSetting(L"FILES", L"DebugLevel", L"", iniPath);
    if (value.IsEmpty()) return 3;
    const int level = value[0] - L'0';
    return level >= 1 && level <= 4 ? level : 4;
}

void TestingBox(const CKestrinApp& app, LPCWSTR format, const CString& path) {
    if (!app.m_bTesting) return;
    CString text;
    text.Format(format, path.GetString());
    ErrorBox(text);
}

// The log cannot be named: the job ends here, with its return documentation.
int LogNameFailure(CKestrinApp& app) {
    ErrorBox(LoadCatalogueRow(kLogNameRow));
    app.EndJobOnFailure(kLogNameFailureCode, CString(), CString(), CString(), CString());
    return 0;
}

// The log as the program ini names it ([FILES] LogFile, or the program's name with ".log").
CString ProgramLogSetting(const CKestrinApp& app) {
    const CString path = ProgramFileSetting(app, L"LogFile");
    return path.IsEmpty() ? WithExtension(app.m_sExePath, L".log") : path;
}

// The log as the workshop system's ini places it: its LOGPATH, the program ini's
// LogFileFolder below it and LogFileName, with the folder not resolved yet.
CString VeldLogSetting(const CKestrinApp& app, CProperties& properties, const CString& veldIniPath) {
    CString root = ReadPathSetting(L"HARVEL", L"LOGPATH", L"ERROR", veldIniPath);
    // A root that starts with "." counts from the workshop system's ini; any other relative
    // root from the program folder, where such a log has always gone. Neither depends on the
    // folder the program was started from.
    if (IsRelative(root) && !root.IsEmpty() && root[0] != L'.') root = SettingPath(app.m_sProgramFolder, root);
    GetPath(veldIniPath, &root);
    const CString name = PathValue(properties.GetValue(L"LOG", L"LogFileName"));
    return root + L"/" + PathValue(properties.GetValue(L"LOG", L"LogFileFolder")) + L"/" + name;
}

bool LogByVeldIni(CProperties& properties) { return properties.GetValue(L"LOG", L"LoggingByHarvelInf") == L"1"; }

// Where the log goes: beside the program, or where the workshop system's ini says.
int SetUpLogFileLocation(CKestrinApp& app) {
    app.m_bLogByVeldIni = LogByVeldIni(app.m_Properties) ? 1 : 0;
    if (!app.m_bLogByVeldIni) {
        app.m_sLogFilePath = ProgramLogSetting(app);
        return 1;
    }

    app.m_sLogFilePath = VeldLogSetting(app, app.m_Properties, app.m_sVeldIniPath);
    if (app.m_sLogFilePath.Find(L'/') < 0) return LogNameFailure(app);

    const int slash = app.m_sLogFilePath.ReverseFind(L'/');
    app.m_sLogFolder = app.m_sLogFilePath.Left(slash);
    app.m_sLogFileName = app.m_sLogFilePath.Mid(slash + 1);
    TestingBox(app, L"CKestrinApp::Environment(): sLogFilePath vor GetPath()\n\r>>> sLogFilePath: %s\n\r",
               app.m_sLogFolder);
    GetPath(app.m_sAppIniPath, &app.m_sLogFolder);
    TestingBox(app, L"CKestrinApp::Environment(): sLogFilePath nach GetPath()\n\r>>> sLogFilePath: %s\n\r",
               app.m_sLogFolder);
    if (SurroundingsFailed()) return 0;
    if (!app.CreateDirectories(&app.m_sLogFolder, 0)) {
        CString text;
        text.Format(L"Fehler bei 'CreateDirectories(&logFilePath, false)'\r\n>>> sLogFilePath = '%s'",
                    app.m_sLogFolder.GetString());
        ErrorBox(text);
        return LogNameFailure(app);
    }

    CString folder = app.m_sLogFolder;
    if (IsRelative(folder)) folder = app.m_sProgramFolder + L"/" + folder;
    if (!app.CreateDirectories(&folder, 0)) return 0;
    app.m_sLogFilePath = folder + L"/" + app.m_sLogFileName;
    TestingBox(app, L"CKestrinApp::Environment(): sLogFilePath nach CreateDirectories()\n\r>>> sLogFilePath: %s\n\r",
               folder);
    return 1;
}

// The log may be another program folder's log as well, whichever setting named it (a copy of
// the program folder keeps its ini; a [FILES] LogFile outside the program folder; a link to
// another job's log): the job holds the file itself, the one it is about to move to the backup
// and then the one it writes, so that a second start neither moves the running job's log to
// the backup nor writes into it.

// A start that cannot have its log ends here: nothing of the file at the log's path is moved
// or written, and the reports go without a log copy, where that station's reports go.
int RefuseLog(CKestrinApp& app, const CString& refusal) {
    afx::WriteLineToStderr(refusal.str());
    ErrorBox(refusal);
    app.m_FlashData.m_strLogFilePath.Empty();
    app.EndJobOnFailure(kLogNameFailureCode, CString(), CString(), CString(), CString());
    return 0;
}

// The log cannot be set up for a reason of the surroundings (no folder there, no right to it,
// no descriptor left, a file system that locks nothing): the boxes of a log that cannot be
// written, with the cause when it is known. The job's end sends the reports without a log copy.
int LogNotSetUp(CKestrinApp& app, const CString& cause) {
    app.m_FlashData.m_strLogFilePath.Empty();
    CString text;
    text.Format(L"%s\r\n%s\r\n", ThesaurusText(app, 54902).GetString(),
                ThesaurusText(app, 54906).GetString());
    text += L"\r\nWorking Path:\r\n" + app.m_sProgramFolder + L"\r\n\r\nLogFile:\r\n" + app.m_sLogFilePath;
    if (!cause.IsEmpty()) {
        text += L"\r\n\r\n" + cause;
        afx::WriteLineToStderr((LogText(app.m_sLogFilePath) + L": " + cause).str());
    }
    ErrorBox(text);
    return 0;
}

// 1 while the job holds its log. A job goes on only so: held by another job, the start is
// refused; a hold that fails for another reason is the surroundings' failure, told with its
// cause.
int LogHeld(CKestrinApp& app, const win32::LockFileResult& lock) {
    switch (lock.outcome) {
    case win32::LockFileOutcome::Held: return 1;
    case win32::LockFileOutcome::HeldElsewhere:
        return RefuseLog(app, FormatText(L"Die Logdatei '%s' schreibt bereits ein anderer Auftrag; dieser Auftrag "
                                         L"verwendet sie nicht und wird beendet.",
                                         LogText(app.m_sLogFilePath).GetString()));
    case win32::LockFileOutcome::Unsupported:
    case win32::LockFileOutcome::Failed: break;
    }
    ErrorBox(ThesaurusText(app, 64569));
    return LogNotSetUp(app, FormatText(L"Die Logdatei kann nicht für diesen Auftrag gehalten werden: %s",
                                       win32::SystemErrorText(static_cast<DWORD>(lock.error != 0 ? lock.error : EIO))
                                           .c_str()));
}

// What stands at the log's path when it is anything but a plain file (through links): said
// as the operator reads it; nothing for a plain file or for nothing yet.
std::optional<CString> NoPlainLog(const CKestrinApp& app) {
    using std::filesystem::file_type;
    std::error_code unknown;
    const file_type there = std::filesystem::status(win32::NativePath(app.m_sLogFilePath.str()), unknown).type();
    // Nothing there yet; a path that cannot be looked at is told by the hold, with its cause.
    if (unknown || there == file_type::not_found || there == file_type::regular) return std::nullopt;
    const wchar_t* kind = there == file_type::directory                                      ? L"ein Ordner"
                          : there == file_type::character || there == file_type::block ? L"ein Gerät"
                          : there == file_type::fifo                                   ? L"eine benannte Pipe (FIFO)"
                          : there == file_type::socket                                 ? L"ein Socket"
                                                                                       : L"keine Datei";
    return FormatText(L"Die Logdatei '%s' ist keine gewöhnliche Datei, sondern %s; dieser Auftrag verwendet sie "
                      L"nicht, verschiebt nichts und wird beendet.",
                      LogText(app.m_sLogFilePath).GetString(), kind);
}

// A link at the log's path (a workshop keeps its logs in another folder so) leads to the file
// the job writes: the hold, the backup and the new log are made where it leads, and the link
// stays as the workshop set it up. A chain of links is followed as the system would, each link's
// target found in any letter case, as the gate looks at it again; one that does not end is left
// for the hold to tell.
CString ThroughLogLinks(const CString& path) {
    return CString(win32::WidePath(win32::FollowLinksNoCase(win32::NativePath(path.str()))));
}

// Moves the previous log to its backup and opens a new one.
int OpenJobLog(CKestrinApp& app) {
    // One path for the hold, the backup and the opening: the file the opening meets, its folders
    // and name in whatever letter case they stand on disk.
    const CString named = CStdioFile::PathOnDisk(app.m_sLogFilePath);
    app.m_sLogFilePath = ThroughLogLinks(named);
    // A start that ends from here on sends its reports where that station's reports go: beside
    // the log as the settings name it, also where that is a link.
    app.m_LogFile.SetFilePath(named);
    // Before anything moves: a device, a folder or a pipe is never the job's log, nor its backup.
    if (const std::optional<CString> refusal = NoPlainLog(app)) return RefuseLog(app, *refusal);
    // The previous log, before it is moved: a running job's log stays where it is.
    if (!LogHeld(app, win32::HoldFileItself(app.m_sLogFilePath.str()))) return 0;
    app.m_FlashData.m_strLogFilePath = app.m_sLogFilePath;
    CString backupNote;
    if (!app.m_FlashData.BackupLogFile(&backupNote)) {
        // The previous log stays as it is, and the reports go without a log copy: this job
        // has no log of its own.
        app.m_FlashData.m_strLogFilePath.Empty();
        ErrorBox(backupNote);
        app.EndJobOnFailure(kLogNameFailureCode, CString(), CString(), CString(), CString());
        return 0;
    }
    // The previous log is the backup now, and no longer this job's: another station whose log
    // is a name of that file (a hard link) is not refused as if a job wrote there.
    win32::ReleaseMovedFile(app.m_FlashData.m_strLogBackupPath.str());
    // The file the job writes, held before a line goes into it: a new one, or the previous one
    // where the backup left it; a job that started at the same moment and took it first keeps
    // it, and a file put at the path since the backup (through a link, a hard link) is no log.
    if (!LogHeld(app, win32::HoldNewFile(app.m_sLogFilePath.str()))) return 0;
    // The file opened is the one held, not one put at its path meanwhile: the job's lines go
    // nowhere another job writes, and nothing it did not make or hold is cut.
    int cause = 0;
    if (!app.m_FlashData.OpenLogFile(&app.m_LogFile, &cause)) {
        if (cause == EWOULDBLOCK) return LogHeld(app, {win32::LockFileOutcome::HeldElsewhere, 0});
        return LogNotSetUp(app, cause != 0 ? CString(win32::SystemErrorText(static_cast<DWORD>(cause))) : CString());
    }
    app.m_LogFile.SetFilePath(named);
    app.m_bLogStarted = true;
    if (!backupNote.IsEmpty()) app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kEnvironmentMethod, backupNote);
    return 1;
}

// The .mod file may be missing; the operator decides whether the job goes on without it.
int CheckModFile(CKestrinApp& app) {
    app.m_sModFilePath = ProgramFileSetting(app, L"ModFile");
    if (app.m_sModFilePath.IsEmpty()) app.m_sModFilePath = WithExtension(app.m_sExePath, L".mod");
    if (app.FindeDatei(&app.m_sModFilePath)) return 1;
    // Not missing but refused by the machine: no box offers to go on without it.
    if (SurroundingsFailed()) return 0;

    app.m_sMessage += L"\r\n\r\nModFile:\r\n" + LogText(app.m_sModFilePath);
    WriteLogStraight(app.m_sMessage + L"\r\n\r\n");
    if (ShellMessageBox(app.m_sMessage, MB_OKCANCEL | MB_ICONERROR) != IDCANCEL) return 1;
    WriteLogStraight(ThesaurusText(app, 41868) + L"\r\n");
    return 0;
}

// A temporary folder the job cannot use as its own ends the job before anything in it is
// deleted or anything is unpacked into it.
int TempFolderFailure(CKestrinApp& app, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kEnvironmentMethod, text);
    ErrorBox(text);
    app.EndJobOnFailure(kTempFolderFailureCode, CString(), CString(), CString(), CString());
    return 0;
}

int SetUpTempFolder(CKestrinApp& app) {
    CString root = ReadPathSetting(L"HARVEL", L"TMPPATH", L"ERROR", app.m_sVeldIniPath);
    if (IsRelative(root)) root = FolderOf(app.m_sVeldIniPath) + L"/" + root;
    app.m_sTempRoot = root;
    app.m_sTempPath = root + L"/" + ReadPathSetting(L"FILES", L"TempPath", L"", app.m_sAppIniPath);
    // "ERROR" is the default of a setting, never a folder: an ini the machine would not give
    // ends the job before anything is made.
    if (SurroundingsFailed()) return 0;
    if (!app.CreateDirectories(&app.m_sTempPath, 0)) return 0;
    TestingBox(app, L"CKestrinApp::Environment(): tempPath nach Verzeichnisanlage(....)\n\r>>> tempPath: %s\n\r",
               app.m_sTempPath);
    if (const auto refusal = TempFolderRefusal(app)) {
        return TempFolderFailure(app, MessageText(LoadCatalogueRow(kTempFolderRefusedRow), app.m_sTempPath, *refusal));
    }
    // Another job's folder (a copy of this program folder names the same one) is not touched.
    if (const auto refusal = TempFolderHoldRefusal(app)) return TempFolderFailure(app, *refusal);
    app.m_bTempFolderHeld = true;
    // The data the job unpacks there are read through the folder it holds from now on.
    ReachTempFolderThroughHold(app);
    // What an earlier job left must not be taken for this job's data. The folder was checked
    // and taken just now.
    if (!EmptyHeldTempFolder(app)) {
        return TempFolderFailure(app, MessageText(LoadCatalogueRow(kTempFolderNotEmptiedRow), app.m_sTempPath));
    }
    return 1;
}

int ConfiguredFileMissing(CKestrinApp& app, LPCWSTR heading, const CString& value) {
    CString text;
    text.Format(L"\r\n%s!\r\n", ThesaurusText(app, 68282).GetString());
    text += heading + LogText(app.m_sProgramFolder) + L"/" + LogText(value);
    WriteLogStraight(text + L"\r\n\r\n");
    ErrorBox(text);
    return 0;
}

int ConfiguredValueTooLong(LPCWSTR heading, const CString& value, DWORD limit) {
    CString text = FormatText(L"\r\nDer Wert ist länger als die %u Zeichen, die die Download-Bibliothek liest!\r\n",
                              static_cast<unsigned>(limit));
    text += heading + LogText(value);
    WriteLogStraight(text + L"\r\n\r\n");
    ErrorBox(text);
    return 0;
}

// The level the download library logs at from a DebugLevel text: the text's leading number, as
// the library reads it; every level from its highest on logs alike, as every level below 1 does.
int LibraryLogLevel(const CString& text) {
    return std::clamp(static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)), 0, kTavloHighestLogLevel);
}

// The legacy download library reads [FILES] DebugLevel into a fixed buffer: a value that its
// first characters would give another level than it has whole ("00000004" as "0000000") is
// refused on the legacy road; one whose cut changes nothing ("4 ; verbose") is the job's. The
// DC-flash road reads it whole.
int CheckLegacyDebugLevel(CKestrinApp& app) {
    if (CCommandLineTokens(app.m_lpCmdLine).NamesDCFlashRoad()) return 1;
    const CString value = ReadSetting(L"FILES", L"DebugLevel", L"", app.m_sAppIniPath);
    if (value.GetLength() <= static_cast<int>(kTavloDebugLevelChars)) return 1;
    if (LibraryLogLevel(value.Left(static_cast<int>(kTavloDebugLevelChars))) == LibraryLogLevel(value)) return 1;
    return ConfiguredValueTooLong(L"\r\nDebugLevel:\r\n", value, kTavloDebugLevelChars);
}

// What the job takes of a path setting, as the libraries that read it search: the folder it
// names (the ECU descriptions), the first file its pattern matches (the runtime's driver), or
// every file (the gateway descriptions).
enum class Takes { Folder, FirstFile, EveryFile };

// A folder or files that the ini names and the job cannot do without: accepted only when the
// job finds there what it takes, and logged as the job takes it.
int CheckConfiguredPath(CKestrinApp& app, LPCWSTR key, LPCWSTR heading, Takes takes) {
    // The value as the library of the job's road reads the program ini: the ECU session's
    // library by its own rules (keys in their letters, double quotes dropped), the legacy
    // download library as the profile API does. A key the library does not read as the
    // profile API would is then refused here, not at the runtime's start; "ERROR", the
    // session's value of a key it does not find, names nothing.
    const CString raw = ReadSetting(L"FILES", key, L"", app.m_sAppIniPath);
    CString value = PathValue(raw);
    if (CCommandLineTokens(app.m_lpCmdLine).NamesDCFlashRoad()) {
        const CString read = app.m_Properties.GetValue(L"FILES", key);
        value = read == L"ERROR" ? CString() : PathValue(read);
    } else if (raw.GetLength() > static_cast<int>(kTavloPathSettingChars)) {
        // The download library reads fewer characters than the start-up: a longer value would
        // be accepted here and then opened cut by the job.
        return ConfiguredValueTooLong(heading, value, kTavloPathSettingChars);
    }
    const CString path = SettingPath(app.m_sProgramFolder, value);
    CString first = path;
    // A folder the machine would not list is no missing path: the job's end tells its cause.
    if (!app.FindeDatei(&first)) return SurroundingsFailed() ? 0 : ConfiguredFileMissing(app, heading, value);

    std::vector<CString> taken;
    CFileFind finder;
    BOOL more = finder.FindFile(path);
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || (finder.IsDirectory() != FALSE) != (takes == Takes::Folder)) continue;
        taken.push_back(finder.GetFilePath());
        if (takes != Takes::EveryFile) break;
    }
    if (taken.empty()) {
        if (SurroundingsFailed()) return 0;
        WriteFramedLog(app, kEnvironmentMethod, MessageText(L"@64367", value));
        return ConfiguredFileMissing(app, heading, value);
    }
    if (app.m_nDebugLevel > 2) {
        for (const CString& found : taken) WriteLogStraight(CString(L"--- ") + key + L": " + LogText(found) + L"\r\n");
    }
    return 1;
}

void LogCommandLine(CKestrinApp& app) {
    WriteFramedLog(app, kEnvironmentMethod, FormatText(L"--> %s", MessageText(L"@22390", app.m_lpCmdLine).GetString()));
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, kEnvironmentMethod, CString());
}

int ReadMhdCheck(const CKestrinApp& app) {
    const CString value = ReadSetting(L"FILES", L"MHD_Check", L"", app.m_sAppIniPath);
    if (value.IsEmpty()) return 1;
    if (value == L"0") return 0;
    // Online data are checked where they are provided.
    return CCommandLineTokens(app.m_lpCmdLine).FindOption(L"-o:ONLINE") ? 0 : 1;
}

}  // namespace

namespace {

// The workshop system's ini as the program ini names it; false when it is not there.
bool VeldIniPath(const CString& programIniPath, CString* path) {
    const CString folder = ReadPathSetting(L"Setting", L"PathToVeldHarvelInf", L"ERROR", programIniPath);
    const CString name = ReadPathSetting(L"Setting", L"VELDinfName", L"ERROR", programIniPath);
    *path = folder + L"/" + name;
    return GetPath(programIniPath, path) != 0;
}

// The levels of an absolute path from its start, a ".." taking back the level before it and
// "." left out, each as it stands on disk in whatever letter case; with `make`, every level is
// made as it is reached (one that exists or cannot be made is passed over). Nothing when a
// ".." climbs above the start.
std::optional<std::wstring> ResolvedLevels(const std::wstring& whole, bool make) {
    // The text before the first separator is where the path starts: empty for the root, or
    // the first folder of a relative path, which is taken as given.
    const std::size_t first = whole.find(L'/');
    const std::wstring start = whole.substr(0, first);
    std::vector<std::wstring> parts;
    for (std::size_t at = first; at != std::wstring::npos;) {
        const std::size_t next = whole.find(L'/', at + 1);
        const std::wstring part = whole.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1);
        at = next;
        if (part.empty() || part == L".") continue;
        if (part.starts_with(L"..")) {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    std::wstring resolved = start;
    for (const auto& part : parts) {
        // A level that exists in another case is the same folder, as on the file system the
        // settings were written for.
        const auto level = win32::ResolveNoCase(win32::NativePath(resolved + L"/" + part));
        if (make) {
            std::error_code ignored;   // a level that exists or cannot be made is passed over
            std::filesystem::create_directory(level, ignored);
        }
        resolved = win32::WidePath(level);
    }
    if (resolved.empty() && first == 0) resolved = L"/";
    return resolved;
}

}  // namespace

CString StationLogPath(const CKestrinApp& app) {
    CProperties properties;
    properties.Load(app.m_sAppIniPath);
    if (!LogByVeldIni(properties)) return CStdioFile::PathOnDisk(ProgramLogSetting(app));
    CString veldIni;
    VeldIniPath(app.m_sAppIniPath, &veldIni);
    const CString path = VeldLogSetting(app, properties, veldIni);
    const int slash = path.ReverseFind(L'/');
    if (slash < 0) return CString();
    // The folder as the environment makes it, with nothing made.
    CString folder = path.Left(slash);
    GetPath(app.m_sAppIniPath, &folder);
    std::optional<std::wstring> levels = ResolvedLevels(folder.str(), false);
    if (levels && win32::IsRelativePath(*levels)) levels = ResolvedLevels(app.m_sProgramFolder.str() + L"/" + *levels, false);
    if (!levels) return CString();
    return CStdioFile::PathOnDisk(CString(*levels) + L"/" + path.Mid(slash + 1));
}

int CKestrinApp::FindVeldIniFile(CString programIniPath) {
    if (VeldIniPath(programIniPath, &m_sVeldIniPath)) return 1;
    CString text;
    text.Format(L"Die Datei '%s' konnte nicht gefunden werden", m_sVeldIniPath.GetString());
    ErrorBox(text);
    return 0;
}

int CKestrinApp::CreateDirectories(CString* path, int /*report*/) {
    if (IsRelative(*path)) {
        CString text;
        text.Format(L"CKestrinApp::CreateDirectories(): Aufruf mit relativem Pfad\n\r>>> *path: %s", path->GetString());
        ErrorBox(text);
    }

    const std::optional<std::wstring> resolved = ResolvedLevels(path->str(), true);
    if (!resolved) {
        CString text;
        text.Format(L"CKestrinApp::CreateDirectories(): Der Gesamtpfad ergibt nach der Auflösung aller "
                    L"relativen Bestandteile keinen sinnvollen Pfad:\n\r>>> *path: %s",
                    path->GetString());
        ErrorBox(text);
        return 0;
    }
    *path = CString(*resolved);
    return 1;
}

void SetProgramPaths(CKestrinApp& app) {
    std::vector<wchar_t> programPath(kProgramPathChars, L'\0');
    GetModuleFileName(nullptr, programPath.data(), kProgramPathChars);
    app.m_sExePath = programPath.data();
    app.m_sAppIniPath = WithExtension(app.m_sExePath, L".ini");
    app.m_sProgramFolder = FolderOf(app.m_sExePath);
}

int CKestrinApp::Environment() {
    SetProgramPaths(*this);
    m_Properties.Load(m_sAppIniPath);

    if (!FindeDatei(&m_sAppIniPath)) {
        if (SurroundingsFailed()) return 0;
        m_sMessage += L"\r\n\r\n" + m_sAppIniPath;
        ErrorBox(m_sMessage);
        return 0;
    }

    FindVeldIniFile(m_sAppIniPath);

    m_hThesaurus = glossik::InitThesaur(m_sAppIniPath);
    // A table the machine would not give is no missing one: no box says so.
    if (m_hThesaurus == 0 && SurroundingsFailed()) return 0;
    if (m_hThesaurus == 0) {
        // Names the file that was looked for: the operator has to find that one.
        const CString text = L"Unable to locate Thesaurus-database for current language.\r\nLook for " +
                             CString(glossik::ThesaurusFileName(m_sAppIniPath));
        MessageBox(0, text, L"Init Thesaurus", MB_OK);
        return 0;
    }

    m_sCbfPath = DescriptionFolder(*this, L"cbfPath", L"Cbf");
    m_sCbfVariantPath = DescriptionFolder(*this, L"cbfVarPath", L"Cbf_Variant");
    m_sCcfPath = DescriptionFolder(*this, L"ccfPath", L"Ccf");

    // Taken whole, the folder is already the current one: nothing to enter again.
    std::error_code ec;
    m_sWorkingDir = CString(win32::WidePath(win32::CurrentFolder(ec)));

    if (!WordalCreate(&m_sProgramFolder, &m_sAppIniPath, m_bTesting)) {
        MessageBox(0, L"Unable to load Thesaurus-database for current language", L"Init Thesaurus", MB_OK);
        return 0;
    }
    m_bWordalCreated = 1;

    m_nDebugLevel = ReadDebugLevel(m_sAppIniPath);

    // Every setting so far was read whole, or the machine refused a read: then the job ends
    // as the surroundings' failure before its log or folders are touched.
    if (SurroundingsFailed()) return 0;
    if (!SetUpLogFileLocation(*this)) return 0;
    if (SurroundingsFailed() || !OpenJobLog(*this)) return 0;
    if (m_nDebugLevel > 1) WriteLogStraight(FormatText(L"--- Debug-Level: %i\r\n", m_nDebugLevel));
    if (m_nDebugLevel == 4) WriteLogStraight(L"--- Environment() ---\r\n");

    if (!CheckModFile(*this)) return 0;
    if (!SetUpTempFolder(*this)) return 0;

    if (!CheckConfiguredPath(*this, L"cbfPath", L"\r\ncbfPath:\r\n", Takes::Folder)) return 0;
    if (!CheckConfiguredPath(*this, L"gbfFile", L"\r\n\r\ngbfFile:\r\n", Takes::EveryFile)) return 0;
    if (!CheckConfiguredPath(*this, L"DriverPath", L"\r\nDriverPath:\r\n", Takes::FirstFile)) return 0;
    if (!CheckLegacyDebugLevel(*this)) return 0;

    LogCommandLine(*this);
    m_bMhdCheck = ReadMhdCheck(*this);
    if (SurroundingsFailed()) return 0;
    m_bEnvironmentRead = true;
    return 1;
}
