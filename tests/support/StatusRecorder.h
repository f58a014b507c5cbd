#pragma once
// Stands in for the status dialog: for its life its window is g_hStatusDialog, and it records
// the texts and display modes sent to it. The window belongs to the thread that makes the
// recorder, so a send from that thread is recorded at once; a send from another thread waits
// until that thread runs its message loop. A test may act when a text arrives, as an operator
// who reads it would.
#include <functional>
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
    StatusRecorder() {
        m_window = win32::CreateThreadWindow([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_STATUS_TEXT) {
                m_texts.push_back({reinterpret_cast<const wchar_t*>(wParam), lParam});
                if (m_onText) m_onText(m_texts.back().text);
            }
            if (message == WM_STATUS_MODE) m_modes.push_back(static_cast<int>(wParam));
            return 0;
        });
        m_previous = g_hStatusDialog.exchange(m_window);
    }
    ~StatusRecorder() {
        g_hStatusDialog = m_previous;
        DestroyWindow(m_window);
    }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    const std::vector<StatusText>& Texts() const { return m_texts; }
    const std::vector<int>& Modes() const { return m_modes; }
    // Called with each text as it arrives, after it is recorded.
    void OnText(std::function<void(const std::wstring&)> action) { m_onText = std::move(action); }

private:
    HWND m_window = 0;
    HWND m_previous = 0;
    std::vector<StatusText> m_texts;
    std::vector<int> m_modes;
    std::function<void(const std::wstring&)> m_onText;
};
