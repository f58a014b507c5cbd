#pragma once
// Windows of the framework. A window object owns an HWND of the win32 window table and
// routes its messages to virtual handlers. The controls of a dialog are parts of the
// dialog (data that it draws), not windows of their own: a control object is bound to its
// dialog and its control id, and every change to it makes the dialog paint again.
//
// One control of a dialog has the focus: the operator's keys go to it. A disabled control
// is shown but takes neither the focus nor keys.
#include "afx/CString.h"
#include "afx/WinThread.h"
#include "win32/Window.h"

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// SetWindowPos: what it leaves as it is.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;

struct CRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

enum class ControlKind { Window, Button, Static, Picture, Progress, Frame, Edit };

// Notifications of an edit control to its dialog, in the high word of WM_COMMAND's wParam.
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;

// What a window or a control shows.
struct WindowState {
    ControlKind kind = ControlKind::Window;
    int id = 0;
    bool visible = true;
    CString text;
    CRect rect;
    int rangeLower = 0;    // progress bar
    int rangeUpper = 100;
    int position = 0;
    UINT bitmap = 0;       // picture: the bitmap resource it shows (0: none)
    UINT limitText = 0;    // edit: the most characters the operator can type (0: no limit)
    bool enabled = true;
    bool focused = false;  // a control of a dialog: the operator's keys go to it
};

class CDialog;
class CDataExchange;

class CWnd : public CObject {
public:
    CWnd();
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    int GetDlgCtrlID() const { return m_pState->id; }

    // A window (not a control) is told of the change with WM_SHOWWINDOW.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // A control of a dialog takes the focus from the dialog's other controls unless it is
    // disabled or hidden. The control that had it (null: none, or the focus was refused).
    CWnd* SetFocus();
    void SetWindowText(LPCWSTR text);
    void GetWindowText(CString& text) const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void GetWindowRect(CRect* rect) const;
    // Position and size as the flags allow; the window paints again unless SWP_NOREDRAW. The
    // terminal shows one window at a time, so the place in the window order (insertAfter) is
    // not kept.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    // The window given when it was made (a dialog's parent); null for none.
    CWnd* GetParent() const { return m_pParentWnd; }

    // Marks the window for painting; UpdateWindow paints a marked window at once,
    // RedrawWindow marks and paints.
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow();

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL DestroyWindow();

    // Looks at a message of this window before it is dispatched; TRUE drops it.
    virtual BOOL PreTranslateMessage(MSG* msg);

    HWND m_hWnd = 0;

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message being handled, passed to DefWindowProc.
    LRESULT Default();

    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    virtual void OnPaint();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnDestroy();
    virtual void OnShowWindow(BOOL show, UINT status);

    // Makes m_hWnd, a window of the calling thread whose procedure is WindowProc.
    BOOL CreateThreadWindow();
    // A control object: its state lives in the dialog, which paints it.
    void BindToControl(CDialog* dialog, WindowState* state);
    // A control tells its dialog what happened to it (WM_COMMAND with the code in the high word).
    void NotifyDialog(WORD code);

    WindowState* m_pState;
    CWnd* m_pParentWnd = nullptr;

private:
    friend class CDialog;
    friend void DDX_Control(CDataExchange* dx, int id, CWnd& control);
    void StateChanged();

    WindowState m_ownState;
    CDialog* m_pDialog = nullptr;
    MSG m_currentMessage;
};

class CButton : public CWnd {};

class CStatic : public CWnd {
public:
    // The picture shows the bitmap resource; it keeps the id, so no bitmap is ever released.
    UINT SetBitmap(UINT bitmap);
    UINT GetBitmap() const;
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position);
    int GetPos() const;
};

// An edit field. The program sets its text freely; the operator types into it key by key,
// and a key past the limit, or any key while the field is disabled, is refused.
class CEdit : public CWnd {
public:
    void SetLimitText(UINT limit);
    UINT GetLimitText() const;
    // Types the text at the end of the field as the operator would, each key announced to the
    // dialog (EN_UPDATE, EN_CHANGE). The number of characters taken: none when disabled.
    int TypeText(const CString& text);
};
