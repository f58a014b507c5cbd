#include "kestrin/shell/StartChecks.h"

#include <string>
#include <vector>

#include "common/LogText.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/shell/CommandLineTokens.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LegacyReset.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "tavlo/Tavlo.h"
#include "win32/ProfileValue.h"

namespace {

// The refusal's words go to the log, the box and the job's end, as a refused command line's do.
// The line was taken: its reports name the job's vehicle, for the workshop to match them.
int Refuse(CKestrinApp& app, const CString& text, LPCWSTR returnCode) {
    WriteLogStraight(text + L"\r\n");
    ShellMessageBox(text);
    app.EndJobOnFailure(returnCode, app.PartNumberText(), L"", app.m_sVin, L"");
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

int CheckServicesFitDownloadLibrary(CKestrinApp& app) {
    if (CCommandLineTokens(app.m_lpCmdLine).NamesDCFlashRoad()) return 1;
    // Only the reset is known to run before the data are read; the services of the download's
    // passes, the pre-service among them, are refused when the download is laid out.
    if (!LegacyJobResetsEcu(app.m_sEcuName)) return 1;
    // A -m entry of the line for the reset's key replaces the file's before the reset reads it;
    // the line's services are held to their own, shorter field.
    for (const CommandLineModEntry& entry : app.m_LineValues.modEntries) {
        if (FormatText(L"%X", entry.number) == kLegacyResetModKey) return 1;
    }
    const std::wstring service =
        win32::GetPrivateProfileValue(app.m_sEcuName, kLegacyResetModKey, L"", app.m_sModFilePath);
    if (service.size() > kTavloModServiceChars) {
        return Refuse(app,
                      FormatText(L"Der Dienst '%s' im Abschnitt [%s] der Datei '%s' ist länger als die %u Zeichen, "
                                 L"die die Download-Bibliothek liest!",
                                 kLegacyResetModKey, LogText(app.m_sEcuName).GetString(),
                                 LogText(app.m_sModFilePath).GetString(), static_cast<unsigned>(kTavloModServiceChars)),
                      L"020000013");
    }
    // Without a service of its key the reset runs the pre-service.
    if (!service.empty() || app.m_sPreService.GetLength() <= static_cast<int>(kTavloFallbackServiceChars)) return 1;
    return Refuse(app,
                  FormatText(L"Der Vorab-Dienst '%s' ist länger als die %u Zeichen, die die Download-Bibliothek "
                             L"liest!",
                             LogText(app.m_sPreService).GetString(), static_cast<unsigned>(kTavloFallbackServiceChars)),
                  L"020000009");
}
