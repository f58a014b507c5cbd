// The best-before check of the vehicle data: data older than 30 days are not used unless the
// program ini switches the check off.
#include <sys/stat.h>

#include <ctime>
#include <optional>

#include "afx/FileFind.h"
#include "afx/MessageBox.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/ShellMessageBox.h"
#include "win32/Clock.h"
#include "win32/FileName.h"

namespace {

constexpr LPCWSTR kEffectiveDateMethod = L"IsEffectiveDateValid";
constexpr int kBestBeforeDays = 30;
constexpr double kSecondsPerDay = 86400.0;

CString SeparatorLine() { return CString(L'-', 108); }

// The file's last-write time as the file system keeps it; nothing when it cannot be read.
std::optional<std::time_t> LastWriteTime(const CString& path) {
    struct stat info {};
    if (::stat(win32::NativePath(path.str()).c_str(), &info) != 0) return std::nullopt;
    return info.st_mtim.tv_sec;
}

}  // namespace

int CKestrinApp::IsEffectiveDateValid(CString* path) {
    const CString found = FirstMatch(*path);
    if (found.IsEmpty()) {
        if (MachineRefusedAFile()) return 0;
        const CString message = FormatText(L"%s\r\n\r\n%s\n\r", MessageText(L"@54901").GetString(), path->GetString());
        ShellMessageBox(message);
        WriteFramedLog(*this, kEffectiveDateMethod, message);
        return 0;
    }
    *path = found;
    const std::optional<std::time_t> written = LastWriteTime(found);
    const CString date(written ? win32::FormatLocalTime(L"%d.%m.%Y - %H:%M:%S", *written) : std::wstring());
    const CString dateText = MessageText(L"@152071", date);

    // A date that cannot be read or shown vouches for nothing: the data count as expired.
    const bool known = !date.IsEmpty();
    if (!known) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kEffectiveDateMethod,
                             FormatText(L"Das Datum der Datei %s kann nicht gelesen werden.", path->GetString()));
    }
    // In floating point: a file may carry any time, far beyond what a difference of two
    // time values holds.
    const double days = known ? (static_cast<double>(win32::Now()) - static_cast<double>(*written)) / kSecondsPerDay
                              : kBestBeforeDays + 1.0;
    if (days <= kBestBeforeDays) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kEffectiveDateMethod,
                             L"\n" + SeparatorLine() +
                                 FormatText(L"\n%s\n>>> %s <<<\n", dateText.GetString(), path->GetString()) +
                                 SeparatorLine());
        return 1;
    }

    const CString message = FormatText(L">>> %s <<<\n\r>>> %s <<<\n\n%s\n\n%s\n%s",
                                       MessageText(L"@152069", FormatText(L"%d", kBestBeforeDays)).GetString(),
                                       path->GetString(), dateText.GetString(),
                                       MessageText(L"@148215", DataPortalAddress(*this)).GetString(),
                                       MessageText(L"@148214").GetString());
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kEffectiveDateMethod, message);
    if (m_bMhdCheck) {
        ShellMessageBox(message, MB_OK | MB_ICONERROR);
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kEffectiveDateMethod, L"\r\n>>>OK-BUTTON\r\n");
        return 0;
    }
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kEffectiveDateMethod,
                         L"\n" + SeparatorLine() + L"\n>>>>> MHD-Prüfung über INI-File deaktiviert ; kein Abbruch !\n" +
                             SeparatorLine());
    return 1;
}
