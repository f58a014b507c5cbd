#include "kestrin/shell/TempFolderCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/DataLocation.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/JobFolderLock.h"
#include "kestrin/shell/KestrinApp.h"
#include "textlib/Glossik.h"
#include "win32/CodePage.h"
#include "win32/Drives.h"
#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/FolderTree.h"
#include "win32/HeldFolderPaths.h"
#include "win32/LockFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTempFolderInUseRow = 2062;
constexpr int kTempFolderNotLockedRow = 2063;

// The folder as it lies on disk, links and "." and ".." resolved, without a trailing separator.
fs::path Comparable(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = win32::WeaklyCanonicalPath(win32::ResolveNoCase(folder), ec);
    if (ec) resolved = folder.lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
    return resolved;
}

// True when the path texts say that `outer` is `inner` or a folder above it.
bool HoldsByName(const fs::path& outer, const fs::path& inner) {
    auto at = inner.begin();
    for (const auto& part : outer) {
        if (at == inner.end() || *at != part) return false;
        ++at;
    }
    return true;
}

// True when both name one folder on disk, whatever their names: a bind mount is the folder it
// mounts.
bool SameFolder(const fs::path& a, const fs::path& b, const win32::DiskPlaces& places) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    const auto placeA = places.Of(a);
    return placeA && placeA == places.Of(b);
}

// True when `outer` is `inner` or a folder above it, by name or where they lie on disk: a
// folder mounted at another place holds what it holds at its own, and lies where it lies
// there. Both are Comparable.
bool Holds(const fs::path& outer, const fs::path& inner, const win32::DiskPlaces& places) {
    if (HoldsByName(outer, inner)) return true;
    const auto placeOuter = places.Of(outer);
    const auto placeInner = places.Of(inner);
    return placeOuter && placeInner && placeOuter->device == placeInner->device &&
           HoldsByName(placeOuter->inside, placeInner->inside);
}

// A folder the temporary folder must not be nor hold; with `whole`, not lie inside either.
struct KeptFolder {
    fs::path path;
    LPCWSTR kind;
    bool whole;
};

class KeptFolders {
public:
    explicit KeptFolders(const CKestrinApp& app) : m_app(app) {
        Program();
        Descriptions();
        VehicleData();
        Shared();
    }

    const std::vector<KeptFolder>& List() const { return m_folders; }

private:
    void Add(const CString& folder, LPCWSTR kind, bool whole = true) {
        if (!folder.IsEmpty()) m_folders.push_back({win32::NativePath(folder.str()), kind, whole});
    }
    void AddFolderOf(const CString& file, LPCWSTR kind, bool whole = true) {
        const int slash = file.ReverseFind(L'/');
        if (slash > 0) Add(file.Left(slash), kind, whole);
        if (slash == 0) Add(L"/", kind, whole);
    }
    // A path of the program ini, relative to the program folder where it is relative.
    CString ProgramPath(LPCWSTR section, LPCWSTR key) const {
        return SettingPath(m_app.m_sProgramFolder, ReadPathSetting(section, key, L"", m_app.m_sAppIniPath));
    }

    void Program() {
        // The program's own files lie in these folders themselves, never in a folder below them:
        // a temporary folder there mixes with none of them.
        constexpr LPCWSTR kProgram = L"Programm";
        Add(m_app.m_sProgramFolder, kProgram, false);
        AddFolderOf(m_app.m_sAppIniPath, kProgram, false);
        AddFolderOf(m_app.m_sModFilePath, kProgram, false);
        AddFolderOf(CString(glossik::ThesaurusFileName(m_app.m_sAppIniPath.GetString()).c_str()), kProgram, false);
        AddFolderOf(m_app.m_sLogFilePath, L"Log", false);
        Add(m_app.m_sLogFolder, L"Log", false);
        AddFolderOf(ProgramPath(L"FILES", L"gbfFile"), L"DORVEX");
        AddFolderOf(ProgramPath(L"FILES", L"DriverPath"), L"DORVEX");
        // Where the reports go: the library's outbox as the program ini or the log's folder names it.
        const CString outbox = ProgramPath(L"FennikHarvel", L"OutboxFolder");
        const CString logFolder = FolderOf(m_app.m_sLogFilePath);
        Add(!outbox.IsEmpty() ? outbox : JoinPath(logFolder.IsEmpty() ? m_app.m_sProgramFolder : logFolder, L"Outbox"),
            L"Outbox");
    }

    void Descriptions() {
        Add(m_app.m_sCbfPath, L"Steuergerätebeschreibungen");
        Add(m_app.m_sCbfVariantPath, L"Steuergerätebeschreibungen");
        Add(m_app.m_sCcfPath, L"Steuergerätebeschreibungen");
    }

    // Where every data source keeps the vehicles' data, whichever the command line chooses.
    void VehicleData() {
        constexpr LPCWSTR kData = L"Fahrzeugdaten";
        Add(ProgramPath(L"FILES", L"HD_Path"), kData);
        Add(ProgramPath(L"Online", L"FlashRoot"), kData);
        std::vector<CString> cdPaths;
        for (LPCWSTR key : {L"CD_Path", L"CD_Path_DC_Flash"}) {
            const CString value = ReadPathSetting(L"FILES", key, L"", m_app.m_sAppIniPath);
            if (!value.IsEmpty()) cdPaths.push_back(value);
        }
        std::vector<win32::Drive> drives;
        win32::ListDrives(&drives);
        bool cdrom = false;
        for (const win32::Drive& drive : drives) {
            if (drive.type == DRIVE_REMOVABLE) Add(CString(drive.root.c_str()), kData);
            if (drive.type != DRIVE_CDROM) continue;
            cdrom = true;
            for (const CString& cdPath : cdPaths) Add(CString(drive.root.c_str()) + cdPath, kData);
        }
        // Without a CD-ROM drive the search looks on the root's fixed drive.
        if (!cdrom) {
            for (const CString& cdPath : cdPaths) Add(CString(win32::SystemDriveRoot().c_str()) + cdPath, kData);
        }
        CString driver = ReadSetting(L"Dorvex", L"DORVEXDriver", L"", m_app.m_sAppIniPath);
        if (driver.CompareNoCase(L"PART_V") == 0) {
            const CString share = SearchNetworkResources(L"FLW");
            if (!win32::IsRelativePath(share.str())) Add(share, kData);
        }
        CString transfer;
        if (CCommandLineTokens(m_app.m_lpCmdLine).FindOption(L"-t", &transfer)) {
            Add(CString(win32::NormalizePathValue(transfer.str()).c_str()), L"-t:");
        }
    }

    // Folders of the workshop system and of everyone on the machine: the temporary folder may
    // lie in them, but must not hold them.
    void Shared() {
        constexpr LPCWSTR kSystem = L"Werkstattsystem";
        AddFolderOf(m_app.m_sVeldIniPath, kSystem, false);
        CString logRoot = ReadPathSetting(L"HARVEL", L"LOGPATH", L"", m_app.m_sVeldIniPath);
        if (!logRoot.IsEmpty() && win32::IsRelativePath(logRoot.str())) logRoot = JoinPath(FolderOf(m_app.m_sVeldIniPath), logRoot);
        Add(logRoot, kSystem, false);
        Add(m_app.m_sWorkingDir, kSystem, false);
        constexpr LPCWSTR kShared = L"System";
        std::error_code ec;
        const fs::path systemTemp = fs::temp_directory_path(ec);
        if (!ec) m_folders.push_back({systemTemp, kShared, false});
        m_folders.push_back({"/tmp", kShared, false});
        m_folders.push_back({"/var/tmp", kShared, false});
        if (const char* home = std::getenv("HOME"); home && *home) m_folders.push_back({home, kShared, false});
    }

    static CString FolderOf(const CString& path) {
        const int slash = path.ReverseFind(L'/');
        return slash > 0 ? path.Left(slash) : CString(slash == 0 ? L"/" : L"");
    }

    const CKestrinApp& m_app;
    std::vector<KeptFolder> m_folders;
};

bool IsLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// True when the folder, or a folder between it and the root, is a link: the folder would then
// be another one than the settings name.
bool ReachedThroughLink(const fs::path& folder, const CString& root) {
    if (IsLink(folder)) return true;
    if (root.IsEmpty()) return false;
    const fs::path top = win32::ResolveNoCase(win32::NativePath(root.str()).lexically_normal());
    const fs::path below = folder.lexically_normal();
    if (!HoldsByName(top, below)) return false;
    fs::path step = top;
    auto part = below.begin();
    for (auto skip = top.begin(); skip != top.end(); ++skip) ++part;
    for (; part != below.end(); ++part) {
        step /= *part;
        if (IsLink(step)) return true;
    }
    return false;
}

CString Named(const fs::path& folder, LPCWSTR kind) {
    return FormatText(L"'%s' (%s)", win32::WidePath(folder).c_str(), kind);
}

}  // namespace

std::optional<CString> TempFolderRefusal(const CKestrinApp& app) {
    const CString& temp = app.m_sTempPath;
    if (temp.IsEmpty()) return CString(L"es ist kein Ordner angegeben");
    if (win32::IsRelativePath(temp.str())) return CString(L"der Pfad ist relativ");
    const fs::path given = win32::ResolveNoCase(win32::NativePath(temp.str()));
    if (ReachedThroughLink(given, app.m_sTempRoot)) return CString(L"er ist eine Verknüpfung");
    const fs::path folder = Comparable(given);
    // The mount table is read once for all the folders the check compares.
    const win32::DiskPlaces places;
    if (!app.m_sTempRoot.IsEmpty()) {
        const fs::path root = Comparable(win32::NativePath(app.m_sTempRoot.str()));
        if (!Holds(root, folder, places) || folder == root || SameFolder(folder, root, places)) {
            return FormatText(L"er liegt nicht unterhalb von '%s'", win32::WidePath(root).c_str());
        }
    }
    const KeptFolders keptFolders(app);
    for (const KeptFolder& kept : keptFolders.List()) {
        const fs::path other = Comparable(kept.path);
        if (!other.is_absolute()) continue;
        if (folder == other || SameFolder(folder, other, places)) return L"er ist der Ordner " + Named(other, kept.kind);
        if (Holds(folder, other, places)) return L"er enthält den Ordner " + Named(other, kept.kind);
        if (kept.whole && Holds(other, folder, places)) return L"er liegt im Ordner " + Named(other, kept.kind);
    }
    // Two jobs' folders never nest: the emptying of the outer one would take the inner one's
    // data, and the inner one's unpacking would mix with the outer one's.
    constexpr LPCWSTR kOtherJob = L"den ein anderer Auftrag hält";
    if (const fs::path above = win32::FolderHeldAbove(folder); !above.empty()) {
        return L"er liegt im Ordner " + Named(above, kOtherJob);
    }
    if (const fs::path below = win32::FolderHeldBelow(folder); !below.empty()) {
        return L"er enthält den Ordner " + Named(below, kOtherJob);
    }
    return std::nullopt;
}

std::optional<CString> TempFolderHoldRefusal(const CKestrinApp& app) {
    // The folder as the emptying and the unpacking find it.
    const CString folder(win32::WidePath(win32::ResolveNoCase(win32::NativePath(app.m_sTempPath.str()))).c_str());
    CString trimmed = folder;
    while (trimmed.GetLength() > 1 && trimmed.Right(1) == L"/") trimmed = trimmed.Left(trimmed.GetLength() - 1);
    // What the job read below it went through a link that someone put there: what the link
    // names is no part of the folder the job holds.
    const std::string link = win32::LinkMetBelowHeldFolder(app.m_sTempPath.str());
    if (!link.empty()) {
        return FormatText(L"'%s' ist eine Verknüpfung (%s).", win32::NativeNameToWide(link).c_str(),
                          win32::Utf8ToWide(std::strerror(ELOOP)).c_str());
    }
    // A file there that the job did not unpack (put in, replaced or changed since) is no part of
    // its data either.
    const std::string foreign = win32::ForeignFileBelowHeldFolder(app.m_sTempPath.str());
    if (!foreign.empty()) {
        return FormatText(L"'%s' ist keine Datei, die der Auftrag entpackt hat (sie wurde hineingelegt, ersetzt oder "
                          L"geändert).",
                          win32::NativeNameToWide(foreign).c_str());
    }
    return JobFolderHoldRefusal(folder, trimmed + L".lock", app.m_sTempPath,
                                {kTempFolderInUseRow, kTempFolderNotLockedRow});
}

void ReachTempFolderThroughHold(CKestrinApp& app) {
    if (win32::ReachBelowThroughHeldFolder(app.m_sTempPath.str())) return;
    app.m_FlashData.WriteLog(&app.m_LogFile, 2, app.m_sClassName, L"Environment()",
                             FormatText(L"Die Dateien im temporären Ordner '%s' werden über ihren Pfad gelesen.",
                                        app.m_sTempPath.GetString()));
}
