#include "kestrin/shell/StartChecks.h"

#include <string>
#include <vector>

#include "common/LogText.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "tavlo/Tavlo.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

namespace {

// The refusal's words go to the log, the box and the job's end, as a refused command line's do.
int Refuse(CKestrinApp& app, const CString& text, LPCWSTR returnCode) {
    WriteLogStraight(text + L"\r\n");
    ShellMessageBox(text);
    app.EndJobOnFailure(returnCode, app.PartNumberText(), L"", L"", L"");
    return 0;
}

// The keys of a section, in file order.
std::vector<std::wstring> SectionKeys(const CString& section, const CString& iniPath) {
    std::vector<wchar_t> buffer(1024, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetPrivateProfileString(section, nullptr, L"", buffer.data(), size, iniPath);
        if (length + 2 < size) break;
        buffer.assign(buffer.size() * 2, L'\0');
    }
    std::vector<std::wstring> keys;
    for (const wchar_t* key = buffer.data(); *key != L'\0'; key += std::wstring(key).size() + 1) keys.emplace_back(key);
    return keys;
}

}  // namespace

void TakeEcuNameAsKnown(CKestrinApp& app) {
    const std::wstring_view given(app.m_sEcuName.GetString(), static_cast<std::size_t>(app.m_sEcuName.GetLength()));
    const auto known = KnownEcuSpelling(given);
    if (!known || *known == given) return;
    WriteLogStraight(FormatText(L"--- Steuergerät '%s' wird als '%s' geführt.\r\n", LogText(app.m_sEcuName).GetString(),
                                CString(*known).GetString()));
    app.m_sEcuName = CString(*known);
}

int CheckModServicesFitDownloadLibrary(CKestrinApp& app) {
    if (CCommandLineTokens(app.m_lpCmdLine).NamesDCFlashRoad()) return 1;
    for (const std::wstring& key : SectionKeys(app.m_sEcuName, app.m_sModFilePath)) {
        const std::wstring service =
            win32::GetPrivateProfileValue(app.m_sEcuName, key.c_str(), L"", app.m_sModFilePath);
        if (service.size() <= kTavloPathSettingChars) continue;
        return Refuse(app,
                      FormatText(L"Der Dienst '%s' im Abschnitt [%s] der Datei '%s' ist länger als die %u Zeichen, "
                                 L"die die Download-Bibliothek liest!",
                                 LogText(CString(key.c_str())).GetString(), LogText(app.m_sEcuName).GetString(),
                                 LogText(app.m_sModFilePath).GetString(),
                                 static_cast<unsigned>(kTavloPathSettingChars)),
                      L"020000013");
    }
    return 1;
}
