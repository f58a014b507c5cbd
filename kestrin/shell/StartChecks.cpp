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
    // The line's -m services are written into the same section before the download reads it.
    for (const CommandLineModEntry& entry : app.m_LineValues.modEntries) {
        if (entry.service.GetLength() <= static_cast<int>(kTavloPathSettingChars)) continue;
        return Refuse(app,
                      FormatText(L"Der Dienst '%s' des Werts -m:%s ist länger als die %u Zeichen, "
                                 L"die die Download-Bibliothek liest!",
                                 LogText(entry.service).GetString(), LogText(entry.id).GetString(),
                                 static_cast<unsigned>(kTavloPathSettingChars)),
                      L"020000009");
    }
    const auto keys = win32::GetPrivateProfileList([&](LPWSTR buffer, DWORD size) {
        return GetPrivateProfileString(app.m_sEcuName, nullptr, L"", buffer, size, app.m_sModFilePath);
    });
    for (const std::wstring& key : keys) {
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
