/*
 * Each window keeps its control state in the WindowState that m_pState points at: its own
 * m_ownState until BindToControl points it at a dialog's control. A bound control sends redraws,
 * focus and notifications through its dialog; an unbound one uses the thread window made by
 * CreateThreadWindow. WindowProc dispatches messages to virtual handlers whose defaults call
 * Default, which passes the message being handled on to DefWindowProc. CStatic, CProgressCtrl and
 * CEdit only change the shared state and ask for a redraw when a value changes.
 */
#include "afx/Wnd.h"

#include "afx/Dialog.h"

// Starting at the window's own state lets every accessor work before BindToControl; binding keeps
// the dialog's pointer rather than copying its state.
CWnd::CWnd() : m_pState(&m_ownState) {}

CWnd::~CWnd() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

BOOL CWnd::CreateThreadWindow() {
    // A second call fails without making another window; the window's procedure reaches WindowProc
    // through this object.
    if (m_hWnd) return FALSE;
    m_hWnd = win32::CreateThreadWindow(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); });
    return m_hWnd != 0;
}

void CWnd::BindToControl(CDialog* dialog, WindowState* state) {
    m_pDialog = dialog;
    m_pState = state;
}

// The notification code goes in the high word and the id's low 16 bits in the low word: code 2 for
// id 7 sends 0x00020007. Nothing is sent while unbound or while the dialog has no window.
void CWnd::NotifyDialog(WORD code) {
    if (!m_pDialog || !m_pDialog->m_hWnd) return;
    const auto id = static_cast<WORD>(m_pState->id);
    m_pDialog->SendMessage(WM_COMMAND, (static_cast<WPARAM>(code) << 16) | id, 0);
}

void CWnd::StateChanged() {
    // A bound control's change marks its whole dialog for redraw.
    if (m_pDialog) {
        m_pDialog->Invalidate();
    } else {
        Invalidate();
    }
}

// Returns whether the window was visible before. WM_SHOWWINDOW goes only to an unbound window with
// a handle, and only on a real change; ControlShown is told on every show, even a repeated one.
BOOL CWnd::ShowWindow(int command) {
    const bool wasVisible = m_pState->visible;
    m_pState->visible = command != SW_HIDE;
    if (wasVisible != m_pState->visible) {
        StateChanged();
        if (!m_pDialog && m_hWnd) SendMessage(WM_SHOWWINDOW, m_pState->visible ? TRUE : FALSE, 0);
    }
    if (m_pState->visible && m_pDialog) m_pDialog->ControlShown(m_pState->id);
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const { return m_pState->visible ? TRUE : FALSE; }

// Returns TRUE when the window was disabled before and FALSE when it was enabled, whatever the new
// state.
BOOL CWnd::EnableWindow(BOOL enable) {
    const bool wasEnabled = m_pState->enabled;
    m_pState->enabled = enable != FALSE;
    // A disabled control cannot keep the operator's keys.
    if (!m_pState->enabled) m_pState->focused = false;
    if (wasEnabled != m_pState->enabled) StateChanged();
    return wasEnabled ? FALSE : TRUE;
}

BOOL CWnd::IsWindowEnabled() const { return m_pState->enabled ? TRUE : FALSE; }

CWnd* CWnd::SetFocus() {
    // An unbound window cannot take the operator's keys.
    if (!m_pDialog) return nullptr;
    return m_pDialog->FocusControl(m_pState);
}

void CWnd::SetWindowText(LPCWSTR text) {
    const CString value(text);
    // Equal text changes nothing and asks for no redraw.
    if (value == m_pState->text) return;
    m_pState->text = value;
    StateChanged();
}

void CWnd::GetWindowText(CString& text) const { text = m_pState->text; }

BOOL CWnd::MoveWindow(int x, int y, int width, int height, BOOL /*repaint*/) {
    // The position is kept for whoever asks; the terminal drawing does not show it.
    m_pState->rect = CRect{x, y, x + width, y + height};
    return TRUE;
}

void CWnd::GetWindowRect(CRect* rect) const {
    if (rect) *rect = m_pState->rect;
}

// Moving keeps the current size; sizing then uses the possibly moved corner. With rect (0,0,10,5),
// flags 0, x 3, y 4, width 20 and height 6, the rect becomes (3,4,13,9), then (3,4,23,10).
BOOL CWnd::SetWindowPos(const CWnd* /*insertAfter*/, int x, int y, int width, int height, UINT flags) {
    CRect& rect = m_pState->rect;
    if (!(flags & SWP_NOMOVE)) rect = CRect{x, y, x + rect.Width(), y + rect.Height()};
    if (!(flags & SWP_NOSIZE)) rect = CRect{rect.left, rect.top, rect.left + width, rect.top + height};
    if (!(flags & SWP_NOREDRAW)) Invalidate();
    return TRUE;
}

// An unbound window without a handle asks for nothing.
void CWnd::Invalidate(BOOL erase) {
    if (m_pDialog) {
        m_pDialog->Invalidate(erase);
    } else if (m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, erase);
    }
}

void CWnd::UpdateWindow() {
    if (m_pDialog) {
        m_pDialog->UpdateWindow();
    } else if (m_hWnd) {
        ::UpdateWindow(m_hWnd);
    }
}

BOOL CWnd::RedrawWindow() {
    Invalidate();
    UpdateWindow();
    return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse); }

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::DestroyWindow() {
    // The handle is cleared only when the destroy succeeds, so the destructor does not destroy the
    // window a second time.
    if (!m_hWnd) return FALSE;
    const BOOL done = ::DestroyWindow(m_hWnd);
    if (done) m_hWnd = 0;
    return done;
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers may send messages to their own window; each keeps its own current message.
    const MSG outer = m_currentMessage;
    // Default reads m_currentMessage, so it replays the message of the handler that calls it,
    // never an inner one sent meanwhile.
    m_currentMessage = MSG{m_hWnd, message, wParam, lParam};
    LRESULT result = 0;
    switch (message) {
    case WM_TIMER: OnTimer(wParam); break;
    case WM_CLOSE: OnClose(); break;
    case WM_PAINT: OnPaint(); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); break;
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam)) result = DefWindowProc(message, wParam, lParam);
        break;
    default: result = DefWindowProc(message, wParam, lParam); break;
    }
    m_currentMessage = outer;
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (message) {
    // Validating ends the paint request; WM_CLOSE destroys the window; every other message returns
    // 0.
    case WM_PAINT: ::ValidateRect(m_hWnd, nullptr); break;
    case WM_CLOSE: DestroyWindow(); break;
    default: break;
    }
    return 0;
}

LRESULT CWnd::Default() {
    return DefWindowProc(m_currentMessage.message, m_currentMessage.wParam, m_currentMessage.lParam);
}

void CWnd::OnTimer(UINT_PTR /*id*/) { Default(); }

void CWnd::OnClose() { Default(); }

void CWnd::OnPaint() { Default(); }

BOOL CWnd::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }

void CWnd::OnDestroy() {}

void CWnd::OnShowWindow(BOOL /*show*/, UINT /*status*/) { Default(); }

UINT CStatic::SetBitmap(UINT bitmap) {
    // Returns the previous bitmap; the redraw is asked for only on a change.
    const UINT previous = m_pState->bitmap;
    if (previous != bitmap) {
        m_pState->bitmap = bitmap;
        Invalidate();
    }
    return previous;
}

UINT CStatic::GetBitmap() const { return m_pState->bitmap; }

void CProgressCtrl::SetRange(short lower, short upper) {
    // The current position is left as it is; SetPos clamps it into the new range only when next
    // called.
    m_pState->rangeLower = lower;
    m_pState->rangeUpper = upper;
    Invalidate();
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = m_pState->rangeLower;
    upper = m_pState->rangeUpper;
}

int CProgressCtrl::SetPos(int position) {
    const int previous = m_pState->position;
    // With range 0 to 100, SetPos(150) stores 100 and returns the position held before.
    if (position < m_pState->rangeLower) position = m_pState->rangeLower;
    if (position > m_pState->rangeUpper) position = m_pState->rangeUpper;
    if (position != previous) {
        m_pState->position = position;
        Invalidate();
    }
    return previous;
}

int CProgressCtrl::GetPos() const { return m_pState->position; }

// A limit of 0 leaves the length unlimited.
void CEdit::SetLimitText(UINT limit) { m_pState->limitText = limit; }

UINT CEdit::GetLimitText() const { return m_pState->limitText; }

// Types the text key by key: each accepted key sets the text, asks for a redraw and sends
// EN_UPDATE, then EN_CHANGE. It returns how many keys were taken. A disabled edit takes none. With
// limit 5 and text "abc", typing "xyz" takes 2 keys.
int CEdit::TypeText(const CString& text) {
    int taken = 0;
    if (!m_pState->enabled) return taken;
    for (wchar_t key : text.str()) {
        // The limit is read again for each key because a handler of the notifications may change
        // it.
        const UINT limit = m_pState->limitText;
        if (limit != 0 && m_pState->text.GetLength() >= static_cast<int>(limit)) break;
        SetWindowText((m_pState->text.str() + key).c_str());
        ++taken;
        NotifyDialog(EN_UPDATE);
        NotifyDialog(EN_CHANGE);
    }
    return taken;
}
