// Shows the status dialog on the terminal the way a legacy job drives it: status texts
// under the animation, the ignition countdown, and the operator's OK at the end. Not a
// test: run it by hand, with KESTRIN_OPERATOR and KESTRIN_WAIT_SCALE as you like.
//
//   status_dialog_demo [log folder]
#include <cstdio>
#include <filesystem>
#include <string>

#include "kestrin/shell/DownloadThread.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

namespace {

void Show(const wchar_t* text, LPARAM lParam) {
    SendMessage(g_hStatusDialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(text), lParam);
}

void Mode(int mode) { SendMessage(g_hStatusDialog, WM_STATUS_MODE, static_cast<WPARAM>(mode), 0); }

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    CKestrinApp& app = *KestrinApp();
    app.m_nDebugLevel = 3;
    app.m_FlashData.m_strLogFilePath = CString((folder / "status-dialog-demo.log").wstring());
    if (!app.m_FlashData.OpenLogFile(&app.m_LogFile)) return 1;

    if (!app.StartStatusDialog()) return 1;
    Show(L"Initialisierung\nBitte warten...", 1);
    Sleep(1500);
    Show(L"Kommunikation wird gestartet.\nBitte warten...", 0);
    Sleep(1500);
    Show(L"Daten werden geschrieben.\nBitte warten...", 0);
    Sleep(2000);
    Show(L"Download erfolgreich beendet", 0);
    Sleep(1000);

    // The ignition cycle: off, ten seconds, on.
    Mode(STATUS_MODE_PROGRESS);
    Show(L"Zündung ausschalten.", 0);
    Sleep(1500);
    Show(L"Bitte warten...", 1);
    Mode(STATUS_MODE_COUNTDOWN);
    g_bOperatorConfirmed = false;
    app.WaitForStatusConfirmation(L"Demo()");
    Mode(STATUS_MODE_HIDEPROGRESS);
    Show(L"Zündung einschalten.", 1);
    Sleep(1500);

    app.WaitForOperatorOk();
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, L"CKestrinApp", L"Demo()", L"Ende des Auftrags");

    SendMessage(g_hStatusDialog, WM_STATUS_CLOSE, 0, 0);
    while (CDownload::LiveThreads() > 0) app.IdleOnce();
    app.m_LogFile.Close();

    const std::wstring log = win32::Utf16leToWide(
        [&] {
            std::FILE* in = std::fopen((folder / "status-dialog-demo.log").c_str(), "rb");
            std::string bytes;
            if (!in) return bytes;
            for (int c = std::getc(in); c != EOF; c = std::getc(in)) bytes += static_cast<char>(c);
            std::fclose(in);
            return bytes.size() >= 2 ? bytes.substr(2) : bytes;
        }());
    std::printf("--- the job's log ---\n%s", win32::WideToUtf8(log).c_str());
    return 0;
}
