#pragma once
// Dialogs. DoModal makes the dialog from its template on the calling thread, shows it, runs
// that thread's message loop until EndDialog and then destroys the window. Create makes it
// modeless: the window stays with the calling thread, whose own message loop runs it; it shows
// when its template says so or on ShowWindow, EndDialog hides it, DestroyWindow ends it. Enter
// presses OK and Esc Cancel, unless PreTranslateMessage drops the key. The dialog draws itself
// on the terminal whenever it paints while it is shown (TerminalView.h).
//
// Focus: when OnInitDialog returns TRUE, the first control of the template that is shown,
// enabled and takes keys (an edit or a button) gets the focus; a dialog that sets the focus
// itself returns FALSE, or sets it again when it shows.
//
// The operator: when the dialog's OK button is shown (ShowWindow, or the dialog showing with
// it), the operator is asked (Operator.h) on a thread of its own, so the dialog keeps working
// meanwhile. The answer goes to OnOperatorAnswer when the dialog and the button are still
// shown then. By default "cancel" presses Cancel when the dialog shows a Cancel button, the
// text of "key=<text>" is typed into the focused control, and every other answer presses OK.
// When nobody can answer, OnNoOperator decides.
#include <chrono>
#include <memory>
#include <vector>

#include "afx/MessageBox.h"
#include "afx/Operator.h"
#include "afx/TerminalView.h"
#include "afx/Wnd.h"

constexpr int IDC_STATIC = -1;

struct DialogItem {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    CString text;
    CRect rect;
    bool visible = true;
    UINT bitmap = 0;
    bool enabled = true;
};

struct DialogTemplate {
    CString caption;
    CRect rect;
    std::vector<DialogItem> items;
    bool visible = false;   // a modeless dialog shows as soon as it is made
};

class CDialog;

// The dialog's last drawing, asked from another thread as the program ends: what the dialog
// holds now is drawn, its last line ended, and it draws nothing more. Returns once that is on
// the screen or the dialog is gone; while the operator is being asked it waits for the question
// to end, at most for `wait`, since the screen is the question's until then.
void DrawDialogForTheLastTime(HWND dialog, std::chrono::milliseconds wait);

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds a control object to the dialog's control of that id (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Copies a text into the control (FALSE) or out of it (TRUE).
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
public:
    explicit CDialog(DialogTemplate dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the dialog cannot be made.
    virtual INT_PTR DoModal();
    // Makes the dialog modeless from its template; FALSE when its window exists already.
    virtual BOOL Create(CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The control of that id; null for none.
    CWnd* GetDlgItem(int id);
    // What the dialog shows now.
    DialogPicture Picture() const;

    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // The OK button is shown and nobody can answer: by default the dialog waits on.
    virtual void OnNoOperator();
    // The operator's answer ("ok", "cancel", "key=<text>", a button name); see above.
    virtual void OnOperatorAnswer(const std::wstring& answer);
    // What the operator is asked for: by default a confirmation.
    virtual OperatorQuestion QuestionKind() const;
    // Asks the operator for OK unless a question is still open; the question follows once the
    // dialog has handled what is already waiting for it.
    void AskOperatorForOk();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Enter and Esc of the dialog; other keys go nowhere.
    BOOL IsDialogMessage(MSG* msg);

private:
    friend class CWnd;
    friend void DDX_Control(CDataExchange* dx, int id, CWnd& control);
    WindowState* ControlState(int id);
    CWnd* ControlOf(const WindowState* state);
    void ControlShown(int id);
    // The focus to the control; its old holder, or null when it had none or the control is
    // disabled or hidden.
    CWnd* FocusControl(WindowState* state);
    void FocusFirstControl();
    void AskOperatorNow();
    // Makes the window and initialises the dialog; FALSE when the window cannot be made.
    BOOL MakeWindow();

    DialogTemplate m_template;
    std::vector<std::unique_ptr<WindowState>> m_controls;
    std::vector<std::unique_ptr<CWnd>> m_items;
    bool m_bModal = false;
    int m_nModalResult = -1;
    bool m_bOperatorAsked = false;
    bool m_bEnded = false;   // a modal dialog after EndDialog
    bool m_bLastDrawn = false;
    // How a paint draws the live line; kept while the dialog shows itself before a question.
    CTerminalView::LiveLine m_liveLine = CTerminalView::LiveLine::InPlace;
    friend void DrawDialogForTheLastTime(HWND dialog, std::chrono::milliseconds wait);
    // Written by the question's thread before it posts the answer, read after the post arrived.
    std::shared_ptr<std::wstring> m_pOperatorAnswer;
    CTerminalView m_view;
};
