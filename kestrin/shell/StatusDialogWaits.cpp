// The job's side of the status dialog: starting it and waiting for the operator. Every wait
// ends: when the confirmation comes, when the dialog is gone, or when nobody can answer its
// OK button (the dialog then confirms in the operator's place); the last two are logged.
#include <chrono>
#include <thread>
#include <vector>

#include "kestrin/shell/DownloadThread.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"

namespace {

void PumpAllMessages() {
    MSG msg;
    while (::PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

}  // namespace

void CKestrinApp::IdleOnce() {
    PumpAllMessages();
    // The pass is a poll of flags that another thread sets, not a wait of the job: it stays
    // short whatever the wait scale.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HWND CKestrinApp::StartStatusDialog() {
    g_hStatusDialog = 0;
    if (AfxBeginThread(RUNTIME_CLASS(CDownload), THREAD_PRIORITY_NORMAL, 0, 0)) {
        while (g_hStatusDialog == 0 && CDownload::LiveThreads() > 0) IdleOnce();
    }
    const HWND dialog = g_hStatusDialog;
    if (dialog == 0) {
        m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"StartStatusDialog()",
                             L"Der Statusdialog konnte nicht gestartet werden.");
        return 0;
    }
    ::SendMessage(dialog, WM_STATUS_MODE, STATUS_MODE_ANIMATION, 0);
    return dialog;
}

bool CKestrinApp::WaitForStatusConfirmation(const wchar_t* methodName, const std::function<bool()>& stop,
                                            WaitOrder order, JobStop jobStop) {
    const bool stopFirst = order == WaitOrder::StopFirst;
    // Nothing but the dialog can end this wait: it blocks until the dialog changes.
    const bool onlyTheDialog = !stop && jobStop == JobStop::KeepsTheWait;
    for (;;) {
        const unsigned seen = StatusChanges();
        // A job asked to stop waits for nobody on its way: it goes to its end.
        if (jobStop == JobStop::EndsTheWait && m_JobState.StopAsked()) return false;
        if (stopFirst && stop && stop()) return false;
        if (g_bOperatorConfirmed) {
            // After a stop nobody gave an OK in the operator's place: the stop ended the wait.
            if (g_bOperatorAbsent.exchange(false) && !m_JobState.StopAsked()) {
                m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, methodName,
                                     L"Niemand kann OK geben: die Bestätigung gilt als gegeben.");
            }
            return true;
        }
        if (!::IsWindow(g_hStatusDialog)) {
            if (m_JobState.StopAsked()) return true;
            m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, methodName,
                                 L"Der Statusdialog ist nicht mehr da: die Bestätigung gilt als gegeben.");
            return true;
        }
        if (!stopFirst && stop && stop()) return false;
        if (onlyTheDialog) {
            PumpAllMessages();
            // The dialog tells every change; the bound only guards against one it did not tell.
            WaitForStatusChange(seen, std::chrono::seconds(1));
        } else if (!stop) {
            PumpAllMessages();
            // Only the operator or a stop ends this wait: the stop is looked at a few times a
            // second instead of the processor spinning while the operator reads.
            WaitForStatusChange(seen, std::chrono::milliseconds(100));
        } else {
            IdleOnce();
        }
    }
}

void CKestrinApp::WaitForOperatorOk() {
    g_bOperatorConfirmed = false;
    g_bOperatorAbsent = false;
    const HWND dialog = g_hStatusDialog;
    // Read before anything below can show the OK: a stop at the question may come as soon as it
    // is asked, on a busy machine before this thread reads on, and must still leave its reason
    // as the dialog's last text. A stop that comes between here and the text below has its
    // reason shown again after the wait.
    const bool stoppedBefore = m_JobState.StopAsked();
    // The run's own last text may say that it went well: no lost report, no log that lost lines
    // and no stop may hide behind it. The dialog shows one text at a time, so they stand in one.
    std::vector<CString> failures = m_asReportFailures;
    failures.push_back(BrokenJobText());
    CString shown;
    for (const CString& failure : failures) {
        if (failure.IsEmpty()) continue;
        if (!shown.IsEmpty()) shown += L"\r\n";
        shown += failure;
    }
    if (!shown.IsEmpty()) ::SendMessage(dialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(shown.GetString()), 0);
    ::SendMessage(dialog, WM_STATUS_KILLTIMER, 0, 0);
    ::SendMessage(dialog, WM_STATUS_SHOWOK, 0, 0);
    // The end's OK is waited for also after a stop: the dialog and its operator finish with
    // the job, whose end the operator reads there (the wait ends as ever where nobody can answer).
    WaitForStatusConfirmation(L"WaitForOperatorOk()", {}, WaitOrder::ConfirmationFirst, JobStop::KeepsTheWait);
    // A stop that ended the wait leaves its reason as the dialog's last text, not the run's own.
    if (!stoppedBefore && m_JobState.StopAsked()) {
        const CString why = BrokenJobText();
        ::SendMessage(dialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(why.GetString()), 0);
    }
}
