#pragma once
// Runs a dialog modally on a thread of its own, as a UI thread does, and lets a test look
// into it on that thread (RunOnDialogThread), so that the test reads the dialog's state
// without racing its thread. A modeless dialog runs on the test's own thread instead
// (RunUntilHidden).
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "HangGuard.h"
#include "afx/Dialog.h"

constexpr UINT kRunOnDialogThread = WM_APP + 0x100;

template <class Dialog>
class ProbedDialog : public Dialog {
public:
    explicit ProbedDialog(std::promise<HWND>& made) : m_made(made) {}

protected:
    BOOL OnInitDialog() override {
        const BOOL result = Dialog::OnInitDialog();
        m_made.set_value(this->m_hWnd);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunOnDialogThread) {
            (*reinterpret_cast<const std::function<void(Dialog&)>*>(wParam))(*this);
            return 1;
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }

private:
    std::promise<HWND>& m_made;
};

template <class Dialog>
class DialogThread {
public:
    DialogThread()
        : m_thread([this] {
              ProbedDialog<Dialog> dialog(m_made);
              m_result.set_value(dialog.DoModal());
          }) {
        m_hwnd = m_made.get_future().get();
        m_done = m_result.get_future();
    }
    ~DialogThread() {
        if (!m_thread.joinable()) return;
        // A dialog that a test left open is cancelled; a dialog that ignores it is left to the watchdog.
        if (IsWindow(m_hwnd)) SendMessage(m_hwnd, WM_COMMAND, 2 /*IDCANCEL*/, 0);
        m_thread.join();
    }
    DialogThread(const DialogThread&) = delete;
    DialogThread& operator=(const DialogThread&) = delete;

    HWND hwnd() const { return m_hwnd; }

    // Runs the function on the dialog's thread; false when the dialog is gone.
    bool Run(const std::function<void(Dialog&)>& function) const {
        return SendMessage(m_hwnd, kRunOnDialogThread, reinterpret_cast<WPARAM>(&function), 0) == 1;
    }

    // The result of DoModal once the dialog has ended; nothing when it has not within the limit.
    std::optional<INT_PTR> Result(std::chrono::milliseconds limit = kHangGuard) {
        if (m_done.wait_for(limit) != std::future_status::ready) return std::nullopt;
        m_thread.join();
        return m_done.get();
    }

private:
    std::promise<HWND> m_made;
    std::promise<INT_PTR> m_result;
    std::future<INT_PTR> m_done;
    HWND m_hwnd = 0;
    std::thread m_thread;
};

// Runs the calling thread's message loop until the modeless dialog, made on this thread, has
// hidden itself (it ended).
inline void RunUntilHidden(CDialog& dialog) {
    MSG msg;
    while (dialog.IsWindowVisible() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
}
