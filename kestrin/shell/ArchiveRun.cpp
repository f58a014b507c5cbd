#include "kestrin/shell/ArchiveRun.h"

#include <cerrno>
#include <sys/stat.h>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "afx/MessageBox.h"
#include "afx/JobSecrets.h"
#include "afx/OneLine.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "kestrin/shell/Tools.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/FolderTree.h"
#include "win32/HeldFolderPaths.h"
#include "win32/LastError.h"

namespace {

namespace fs = std::filesystem;

bool Failed(const std::error_code& ec) {
    if (!ec) return false;
    win32::SetLastError(static_cast<DWORD>(ec.value()));
    return true;
}

bool AddPermissions(const CString& path, fs::perms permissions) {
    const fs::path native = win32::ResolveNoCase(win32::NativePath(path.str()));
    const int cause = win32::AddOwnPermissions(native, static_cast<mode_t>(permissions));
    if (cause == 0) return true;
    win32::SetLastError(static_cast<DWORD>(cause));
    return false;
}

constexpr int kArchiveDamagedRow = 1265;
constexpr int kLinkRemovedRow = 1268;
constexpr int kArchiveWithLinksRow = 1269;
constexpr int kArchiveStoppedRow = 1271;
constexpr int kArchiveNotStartedRow = 2064;
constexpr int kArchiveNotUnpackedRow = 2065;
// A start that failed that way fails in the surroundings, as a log that cannot be named does.
constexpr LPCWSTR kSurroundingsCode = L"020000003";

// Whether a start that failed with the cause says something of the archive itself: a file that
// is no program the system can run (an empty file, a plain zip) or a broken one. Every other
// cause is the system's: no run right where it lies (a noexec mount), no process, memory or
// descriptor left, the program it names missing.
bool ArchivesOwnFault(int cause) { return cause == ENOEXEC || cause == ELIBBAD || cause == EINVAL; }

}  // namespace

bool CopyArchive(const CString& source, const CString& target) {
    // From here to the unpacking's end the job writes into its folder itself.
    win32::BeginUnpackingBelowHeldFolder(target.Left(target.ReverseFind(L'/')).str());
    std::error_code ec;
    const fs::path copy = win32::NativePath(target.str());
    std::error_code kind;
    if (fs::is_symlink(fs::symlink_status(copy, kind))) {
        fs::remove(copy, ec);
        if (Failed(ec)) return false;
    }
    fs::copy_file(win32::ResolveNoCase(win32::NativePath(source.str())), copy, fs::copy_options::overwrite_existing, ec);
    return !Failed(ec);
}

bool SetNormalAttributes(const CString& path) {
    return AddPermissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

bool MakeRunnable(const CString& path) { return AddPermissions(path, fs::perms::owner_all); }

ArchiveRunEnd RunArchive(CKestrinApp& app, LPCWSTR method, const CString& archive, const CString& folder) {
    CStringArray arguments;
    arguments.Add(archive);
    arguments.Add(L"-Directories");
    arguments.Add(L"-Overwrite");
    ArchiveRunEnd run;
    int signal = 0;
    std::string said;
    run.result = CTools::ExecuteModuleWait(arguments, folder, &signal, &said);
    // What the unpacker said is kept, as one line: the workshop reads there which file it
    // could not create, and why.
    if (said.find_first_not_of(" \t\r\n") != std::string::npos) {
        const std::size_t first = said.find_first_not_of(" \t\r\n");
        const std::size_t last = said.find_last_not_of(" \t\r\n");
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method,
                                 FormatText(L"Das Entpackprogramm meldete: %s",
                                            afx::OneLine(win32::Utf8ToWide(said.substr(first, last - first + 1))).c_str()));
    }
    if (run.result == -1) {
        const DWORD cause = win32::GetLastError();
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method,
                                 FormatText(L"%s -Directories -Overwrite: %d (%s)", archive.GetString(), run.result,
                                            win32::SystemErrorText(cause).c_str()));
        if (!ArchivesOwnFault(static_cast<int>(cause))) {
            run.result = kArchiveNotStarted;
            run.end = {UnpackerVerdict::Surroundings, CString(win32::SystemErrorText(cause).c_str())};
        } else {
            run.end = {UnpackerVerdict::ArchiveRefused, CString()};
        }
    } else if (run.result == CTools::kEndUnknown) {
        // It ran, but the system could not say how it ended: nothing is known of the archive.
        const DWORD cause = win32::GetLastError();
        run.end = {UnpackerVerdict::Surroundings,
                   FormatText(L"das Ende des Entpackprogramms war nicht zu erfahren: %s", win32::SystemErrorText(cause).c_str())};
    } else if (run.result >= 0) {
        run.end = ReadUnpackerEnd(run.result, signal, said);
    }
    if (run.result != 0 && run.result != CTools::kJobStopped && run.result != kArchiveNotStarted && run.result != -1) {
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method,
                                 FormatText(L"%s -Directories -Overwrite: %d", archive.GetString(), run.result));
    }
    return run;
}

void DeleteArchiveCopy(const CString& path) {
    std::error_code ignored;
    fs::remove(win32::NativePath(path.str()), ignored);
}

namespace {

// An entry below the unpacked folder that the system let nobody look into: a line of the log,
// or the cause inside another message.
CString UnreadText(const win32::EntryLeft& entry, bool asCause = false) {
    const CString what = FormatText(entry.folder ? L"Ordner '%s' konnte nicht durchsucht werden"
                                                 : L"Eintrag '%s' konnte nicht geprüft werden",
                                    win32::WidePath(entry.path).c_str());
    const std::wstring error = win32::SystemErrorText(static_cast<DWORD>(entry.error));
    return FormatText(asCause ? L"der %s (%s)" : L"Der %s: %s", what.GetString(), error.c_str());
}

// What the look for links below the unpacked folder found.
struct LinksLook {
    bool found = false;                      // a link was there (each one removed and logged)
    std::optional<win32::EntryLeft> unread;  // the first entry that could not be looked into
};

// Removes every link below the folder at any depth, each logged; what could not be looked
// into is logged too, and may hide a link.
LinksLook RemoveUnpackedLinks(CKestrinApp& app, LPCWSTR method, const CString& folder) {
    const win32::LinksRemoved removed = win32::RemoveLinksBelow(win32::NativePath(folder.str()));
    for (const fs::path& link : removed.links) {
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method,
                                 MessageText(LoadCatalogueRow(kLinkRemovedRow), CString(win32::WidePath(link).c_str())));
    }
    for (const win32::EntryLeft& entry : removed.unread) {
        app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, UnreadText(entry));
    }
    LinksLook look;
    look.found = !removed.links.empty();
    if (!removed.unread.empty()) look.unread = removed.unread.front();
    return look;
}

// The message row of an unpacking that may not be used; 0 when it may.
int UnusableRow(const ArchiveRunEnd& run, bool linksLeft) {
    if (run.result == CTools::kStopped) return kArchiveStoppedRow;
    if (linksLeft) return kArchiveWithLinksRow;
    // Only an unpacker known to have ended well (0) left what the archive holds. An unpacker
    // that refused the archive's content may have left changed or cut files, and nothing
    // checks them after. An archive that could not even start (an empty file, a plain zip that
    // is no program) is damaged as well: it holds no vehicle data that the job could use.
    if (run.end.verdict == UnpackerVerdict::ArchiveRefused) return kArchiveDamagedRow;
    return 0;
}

// Told in the log, on stderr and in a box: the workshop mends its machine, not its data.
bool SurroundingsFailed(CKestrinApp& app, LPCWSTR method, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, text);
    afx::WriteLineToStderr(text.str());
    ShellMessageBox(text, MB_OK | MB_ICONERROR);
    app.DataFailureExit(kSurroundingsCode);
    return false;
}

}  // namespace

bool ArchiveCopyFailedAround(CKestrinApp& app, LPCWSTR method, const CString& archive, const CString& target) {
    const DWORD cause = win32::GetLastError();
    std::error_code ec;
    if (!fs::exists(win32::ResolveNoCase(win32::NativePath(archive.str())), ec) && !ec) return false;
    return !SurroundingsFailed(app, method,
                               MessageText(L"@64546", archive, target) + L": " + win32::SystemErrorText(cause).c_str());
}

bool UnpackingUsable(CKestrinApp& app, LPCWSTR method, const ArchiveRunEnd& run, const CString& archive,
                     const CString& folder) {
    // A stopped job's unpacker was ended halfway: nothing is wrong with the archive, and the
    // job goes to its end without a word about it.
    if (run.result == CTools::kJobStopped || app.m_JobState.StopAsked()) {
        app.DataFailureExit(L"020000003");
        return false;
    }
    // Nothing is read from a temporary folder that is no longer the one the job took.
    if (!app.m_JobState.HoldsStand()) {
        app.DataFailureExit(kSurroundingsCode);
        return false;
    }
    if (run.result == kArchiveNotStarted) {
        return SurroundingsFailed(app, method, MessageText(LoadCatalogueRow(kArchiveNotStartedRow), archive, run.end.cause));
    }
    if (run.end.verdict == UnpackerVerdict::Surroundings && run.result != CTools::kStopped) {
        return SurroundingsFailed(app, method, MessageText(LoadCatalogueRow(kArchiveNotUnpackedRow), archive, run.end.cause));
    }
    const LinksLook links = RemoveUnpackedLinks(app, method, folder);
    const int row = UnusableRow(run, links.found);
    const auto stopped = [&app] {
        if (!app.m_JobState.StopAsked()) return false;
        app.DataFailureExit(L"020000003");
        return true;
    };
    if (stopped()) return false;
    if (row == 0) {
        // What the archive left is the job's data from now on, and nothing else there is. A
        // folder the system let nobody look into (no descriptor, memory or read left) may hide
        // a link and leaves the job without a record of its data: the machine failed, not the
        // archive.
        std::optional<win32::EntryLeft> unread = links.unread;
        if (!unread) unread = win32::KnowUnpackedFiles(folder.str());
        // The looks end at the job's stop, which ends the job without a word on the archive.
        if (stopped()) return false;
        if (unread) {
            return SurroundingsFailed(app, method, MessageText(LoadCatalogueRow(kArchiveNotUnpackedRow), archive,
                                                               UnreadText(*unread, true)));
        }
        return true;
    }
    const CString text = MessageText(LoadCatalogueRow(row), archive);
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, text);
    ShellMessageBox(text, MB_OK | MB_ICONERROR);
    app.DataFailureExit(L"020000010");
    return false;
}
