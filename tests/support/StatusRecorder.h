#pragma once
// Stands in for the status dialog: for its life its window is g_hStatusDialog (or the window
// variable it is given, such as the one a library copies its window from), and it records
// the texts and display modes sent to it. The window belongs to the thread that makes the
// recorder, so a send from that thread is recorded at once; a send from another thread waits
// until that thread runs its message loop. A test may act when a text arrives, as an operator
// who reads it would.
//
// With an operator it also keeps g_bOperatorConfirmed as the dialog does (a text with an
// lParam other than 0 and 5 clears it, the progress bar sets it), and confirms whenever the OK
// button shows and, if the operator says so, when a countdown starts. Those confirmations are
// posted to its own window, so on the recorder's thread they come at the next pass of a wait's
// idle processing: a countdown ends between two passes, never inside one.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"
#include "win32/Window.h"

struct StatusText {
    std::wstring text;
    LPARAM lParam = 0;
    bool operator==(const StatusText&) const = default;
};

class StatusRecorder {
public:
    struct Operator {
        bool countdownEnds = true;   // false: a countdown never ends by itself
    };

    // The program's dialog, whose operator answers through g_bOperatorConfirmed.
    explicit StatusRecorder(std::optional<Operator> op = std::nullopt)
        : StatusRecorder(g_hStatusDialog, op, &g_bOperatorConfirmed) {}
    // A library's window variable; an operator there needs the flag it answers through, so that
    // a test of a library alone does not need the program's globals.
    explicit StatusRecorder(std::atomic<HWND>& target, std::optional<Operator> op = std::nullopt,
                            std::atomic<bool>* confirmed = nullptr)
        : m_target(target), m_operator(confirmed ? op : std::nullopt), m_confirmed(confirmed) {
        m_window = win32::CreateThreadWindow([this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_STATUS_TEXT) {
                m_texts.push_back({reinterpret_cast<const wchar_t*>(wParam), lParam});
                if (m_onText) m_onText(m_texts.back().text);
            }
            if (message == WM_STATUS_MODE) m_modes.push_back(static_cast<int>(wParam));
            if (m_operator) Operate(window, message, wParam, lParam);
            return 0;
        });
        m_previous = m_target.exchange(m_window);
    }
    ~StatusRecorder() {
        m_target = m_previous;
        DestroyWindow(m_window);
    }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    const std::vector<StatusText>& Texts() const { return m_texts; }
    // From now on an operator answers the dialog (see above); the program's dialog only.
    void PressOkWhenShown() {
        if (m_confirmed) m_operator = Operator{};
    }
    const std::vector<int>& Modes() const { return m_modes; }
    // Called with each text as it arrives, after it is recorded.
    void OnText(std::function<void(const std::wstring&)> action) { m_onText = std::move(action); }

private:
    static constexpr UINT kConfirm = WM_APP + 0x200;

    void Operate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_STATUS_TEXT:
                if (lParam != 0 && lParam != 5) *m_confirmed = false;
                break;
            case WM_STATUS_MODE:
                if (wParam == STATUS_MODE_PROGRESS) *m_confirmed = true;
                if ((wParam == STATUS_MODE_COUNTDOWN && m_operator->countdownEnds) || wParam == STATUS_MODE_SHOWOK) {
                    PostMessage(window, kConfirm, 0, 0);
                }
                break;
            case WM_STATUS_SHOWOK:
                PostMessage(window, kConfirm, 0, 0);
                break;
            case kConfirm:
                *m_confirmed = true;
                break;
            default:
                break;
        }
    }

    std::atomic<HWND>& m_target;
    std::optional<Operator> m_operator;
    std::atomic<bool>* m_confirmed = nullptr;
    HWND m_window = 0;
    HWND m_previous = 0;
    std::vector<StatusText> m_texts;
    std::vector<int> m_modes;
    std::function<void(const std::wstring&)> m_onText;
};
