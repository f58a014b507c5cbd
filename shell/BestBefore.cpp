// The best-before check of the vehicle data: data older than 30 days are not used unless the
// program ini switches the check off.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "afx/FileFind.h"
#include "afx/MessageBox.h"
#include "shell/DataSupport.h"
#include "shell/KestrinApp.h"
#include "shell/ShellMessageBox.h"
#include "win32/Clock.h"
#include "win32/FileName.h"

namespace {

constexpr LPCWSTR kMethod = L"IsEffectiveDateValid";
// Age limit in days; it appears both in the comparison and in the message text.
constexpr int kBestBeforeDays = 30;
constexpr double kSecondsPerDay = 86400.0;

CString SeparatorLine() { return CString(L'-', 108); }

// The file's last-write time; 0 when it cannot be read.
std::time_t LastWriteTime(const CString& path) {
    // The error_code overload does not throw: a missing or unreadable file gives 0.
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(win32::NativePath(path.str()), ec);
    if (ec) return 0;
    // The file-clock time becomes system time, is cast to the system clock's duration and then
    // converted to time_t.
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

}  // namespace

int CKestrinApp::IsEffectiveDateValid(CString* path) {
    // On success *path is replaced by the match FirstMatch found, so the caller gets the resolved
    // name.
    const CString found = FirstMatch(*path);
    if (found.IsEmpty()) {
        const CString message = FormatText(L"%s\r\n\r\n%s\n\r", MessageText(L"@54901").GetString(), path->GetString());
        ShellMessageBox(message);
        WriteFramedLog(*this, kMethod, message);
        return 0;
    }
    *path = found;
    // A time that cannot be read is 0, so the age counts from the epoch and the file fails the
    // check.
    const std::time_t written = LastWriteTime(found);
    const CString date(win32::FormatLocalTime(L"%d.%m.%Y - %H:%M:%S", written));
    const CString dateText = MessageText(L"@152071", date);

    // Example: a file written 2,635,200 seconds ago is 2,635,200 / 86,400 = 30.5 days old, which
    // is more than 30, so it is stale. Exactly 30.0 days still passes, because the comparison is
    // <=.
    const double days = static_cast<double>(win32::Now() - written) / kSecondsPerDay;
    if (days <= kBestBeforeDays) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kMethod,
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
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kMethod, message);
    // With the check on, the error box waits for OK, the button is logged and 0 is returned. With
    // it off, only a log note is written and the stale data are used (return 1).
    if (m_bMhdCheck) {
        ShellMessageBox(message, MB_OK | MB_ICONERROR);
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kMethod, L"\r\n>>>OK-BUTTON\r\n");
        return 0;
    }
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, kMethod,
                         L"\n" + SeparatorLine() + L"\n>>>>> MHD-Prüfung über INI-File deaktiviert ; kein Abbruch !\n" +
                             SeparatorLine());
    return 1;
}
