#include "kestrin/shell/DataSupport.h"
#include "win32/Stop.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/LogText.h"
#include "afx/FileFind.h"
#include "afx/JobSecrets.h"
#include "afx/MessageBox.h"
#include "tavlo/Tavlo.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/FileName.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"
#include "win32/FileSystemCall.h"

namespace {

constexpr LPCWSTR kDefaultPortal = L"fahrzeugdaten.kestrin.example";

}  // namespace

CString ThesaurusText(CKestrinApp& app, int id) {
    return CString(GetThesaurusString(app.m_hThesaurus, app.m_szCatalogueText, id));
}

CString ReadSetting(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, const CString& iniPath) {
    return CString(win32::GetPrivateProfileValue(section, key, defaultValue, iniPath));
}

CString ReadPathSetting(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, const CString& iniPath) {
    return CString(win32::NormalizePathValue(ReadSetting(section, key, defaultValue, iniPath).str()));
}

CString TildeLine() { return CString(L'~', 101); }

bool MachineRefusedAFile() { return win32::SurroundingsFailureCause() != 0; }

void WriteFramedLog(CKestrinApp& app, LPCWSTR method, const CString& text) {
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, TildeLine());
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, text);
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, method, TildeLine());
}

void WriteFoundFileLog(CKestrinApp& app, LPCWSTR method, const CString& path) {
    WriteFramedLog(app, method, FormatText(L"%s: %s", MessageText(L"@119832", path).GetString(), path.GetString()));
}

CString DataPortalAddress(const CKestrinApp& app) {
    return ReadSetting(L"Online", L"DataPortal", kDefaultPortal, app.m_sAppIniPath);
}

CString JoinPath(const CString& folder, const CString& name) { return folder + L"/" + name; }

CString FirstMatch(const CString& pattern) {
    // An empty pattern would be taken for "every file here".
    if (pattern.IsEmpty()) return CString();
    // A name without wildcards that is there as written needs no listing of its folder: the
    // data file found by one search is checked again without reading its folder a second time.
    if (!win32::IsNamePattern(pattern.str())) {
        std::error_code ec;
        const std::filesystem::path path = win32::NativePath(pattern.str());
        if (std::filesystem::is_regular_file(path, ec)) {
            const std::filesystem::path full = win32::AbsolutePath(path, ec).lexically_normal();
            if (!ec) return CString(win32::WidePath(full));
        }
    }
    // Every search is for a file: a folder that the pattern matches is none.
    CFileFind finder;
    for (BOOL more = finder.FindFile(pattern); more;) {
        more = finder.FindNextFile();
        if (!finder.IsDirectory()) return finder.GetFilePath();
    }
    return CString();
}

CString ProDataFilePattern(const CKestrinApp& app) {
    const CString partNumber = app.m_bNoHwCheck ? CString(L"*") : app.m_asSubstitution[1];
    const CString pattern =
        FormatText(L"#F%s#E%s#D%s#*.pro", app.m_sVin.GetString(), partNumber.GetString(), app.m_sEcuName.GetString());
    // The data file's name glues each value behind its field's letter ("#DMCM21T"): the program's
    // own words, in which a short secret ("MCM") does not mask the ECU's name.
    afx::AddJobFixedText(pattern.str());
    return pattern;
}

bool SetCurrentFolder(const CString& folder) {
    std::error_code ec;
    std::filesystem::current_path(win32::ResolveNoCase(win32::NativePath(folder.str())), ec);
    return !ec;
}

int AttributesFailureExit(CKestrinApp& app, const CString& target) {
    app.m_sMessage = MessageText(L"@22387", LogText(target));
    WriteLogStraight(app.m_sMessage + L"\r\n");
    app.m_sMessage += L"\r\n" + MessageText(L"@67975");
    ShellMessageBox(app.m_sMessage, MB_OK | MB_ICONINFORMATION);
    return app.DataFailureExit(L"020000003");
}
