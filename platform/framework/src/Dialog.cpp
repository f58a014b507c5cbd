#include "afx/Dialog.h"

#include <exception>
#include <string>
#include <thread>

#include "afx/Operator.h"
#include "TerminalScreen.h"

namespace {

// The operator's answer to the dialog's question, posted back to the dialog's thread:
// wParam 1 answered, 0 nobody can answer. A framework message below WM_USER, where the
// system's own messages never go.
constexpr UINT kOperatorAnswered = 0x0370;
// The question itself, posted by AskOperatorForOk: by the time it is handled the dialog has
// done what showing it brings (focus, texts), so it is drawn whole once before the question.
constexpr UINT kAskOperatorNow = 0x0371;
// The last drawing (DrawDialogForTheLastTime): answered 1 once drawn, 0 while a question holds
// the screen.
constexpr UINT kDrawLastTime = 0x0372;

std::unique_ptr<CWnd> controlObject(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button: return std::make_unique<CButton>();
    case ControlKind::Static:
    case ControlKind::Picture: return std::make_unique<CStatic>();
    case ControlKind::Progress: return std::make_unique<CProgressCtrl>();
    case ControlKind::Edit: return std::make_unique<CEdit>();
    default: return std::make_unique<CWnd>();
    }
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    CDialog* dialog = dx->m_pDlgWnd;
    WindowState* state = dialog->ControlState(id);
    if (state && control.m_pState != state) control.BindToControl(dialog, state);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        control->GetWindowText(value);
    } else {
        control->SetWindowText(value);
    }
}

CDialog::CDialog(DialogTemplate dialogTemplate, CWnd* parent) : m_template(std::move(dialogTemplate)) {
    m_pParentWnd = parent;
    m_pState->text = m_template.caption;
    m_pState->rect = m_template.rect;
    // A dialog shows when it is run or told to, never while it is being made.
    m_pState->visible = false;
    for (const DialogItem& item : m_template.items) {
        auto state = std::make_unique<WindowState>();
        state->kind = item.kind;
        state->id = item.id;
        state->visible = item.visible;
        state->text = item.text;
        state->rect = item.rect;
        state->bitmap = item.bitmap;
        state->enabled = item.enabled;
        auto object = controlObject(item.kind);
        object->BindToControl(this, state.get());
        m_controls.push_back(std::move(state));
        m_items.push_back(std::move(object));
    }
}

CDialog::~CDialog() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    m_hWnd = 0;
}

WindowState* CDialog::ControlState(int id) {
    if (id == IDC_STATIC) return nullptr;
    for (auto& state : m_controls) {
        if (state->id == id) return state.get();
    }
    return nullptr;
}

CWnd* CDialog::GetDlgItem(int id) {
    if (id == IDC_STATIC) return nullptr;
    return ControlOf(ControlState(id));
}

CWnd* CDialog::ControlOf(const WindowState* state) {
    for (std::size_t i = 0; state && i < m_controls.size(); ++i) {
        if (m_controls[i].get() == state) return m_items[i].get();
    }
    return nullptr;
}

CWnd* CDialog::FocusControl(WindowState* state) {
    if (!state->enabled || !state->visible) return nullptr;
    WindowState* holder = nullptr;
    for (auto& control : m_controls) {
        if (control->focused) holder = control.get();
        control->focused = false;
    }
    state->focused = true;
    if (holder != state) Invalidate();
    return ControlOf(holder);
}

void CDialog::FocusFirstControl() {
    for (auto& control : m_controls) {
        const bool takesKeys = control->kind == ControlKind::Edit || control->kind == ControlKind::Button;
        if (takesKeys && control->enabled && control->visible) {
            FocusControl(control.get());
            return;
        }
    }
}

DialogPicture CDialog::Picture() const {
    DialogPicture picture;
    picture.caption = m_pState->text;
    for (const auto& state : m_controls) picture.controls.push_back(*state);
    return picture;
}

BOOL CDialog::MakeWindow() {
    if (!CreateThreadWindow()) return FALSE;
    const HWND window = m_hWnd;
    m_view.SetRedrawRequest([window] { ::InvalidateRect(window, nullptr, FALSE); });
    m_nModalResult = -1;
    m_bEnded = false;
    if (OnInitDialog()) FocusFirstControl();
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    // After a stop the dialog that would ask is not shown: it ends as one nobody answered.
    if (!OperatorQuestionOpens(QuestionKind())) {
        m_nModalResult = IDCANCEL;
        m_bModal = true;
        OnNoOperator();
        m_bModal = false;
        return m_nModalResult;
    }
    if (!MakeWindow()) return -1;
    m_bModal = true;
    ShowWindow(SW_SHOW);
    Invalidate();
    MSG msg;
    while (m_bModal) {
        ::GetMessage(&msg, 0, 0, 0);
        const bool mine = msg.hwnd == m_hWnd;
        if (mine && (PreTranslateMessage(&msg) || IsDialogMessage(&msg))) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    m_view.Interrupt();
    DestroyWindow();
    m_pState->visible = false;
    return m_nModalResult;
}

BOOL CDialog::Create(CWnd* parent) {
    m_pParentWnd = parent;
    if (!MakeWindow()) return FALSE;
    if (m_template.visible) ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (!m_bModal) {
        // A modeless dialog stays until it is destroyed.
        ShowWindow(SW_HIDE);
        return;
    }
    m_bModal = false;
    // Its answer is on the screen: the dialog that goes is not drawn again.
    m_bEnded = true;
    // The loop may be waiting inside GetMessage (a sent message ended the dialog).
    PostMessage(WM_NULL);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange* /*dx*/) {}

void CDialog::OnNoOperator() {}

void CDialog::OnOperatorAnswer(const std::wstring& answer) {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (answer == L"cancel" && cancel && cancel->IsWindowVisible()) {
        SendMessage(WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (answer.starts_with(L"key=")) {
        for (std::size_t i = 0; i < m_controls.size(); ++i) {
            if (m_controls[i]->focused && m_controls[i]->kind == ControlKind::Edit) {
                static_cast<CEdit*>(m_items[i].get())->TypeText(CString(answer.substr(4)));
            }
        }
    }
    SendMessage(WM_COMMAND, IDOK, 0);
}

OperatorQuestion CDialog::QuestionKind() const { return OperatorQuestion::Confirm; }

void CDialog::ControlShown(int id) {
    if (id == IDOK) AskOperatorForOk();
}

void CDialog::AskOperatorForOk() {
    if (m_bOperatorAsked || !m_hWnd || !m_pState->visible) return;
    m_bOperatorAsked = true;
    PostMessage(kAskOperatorNow);
}

void CDialog::AskOperatorNow() {
    CWnd* ok = GetDlgItem(IDOK);
    if (!ok || !ok->IsWindowVisible() || !m_pState->visible || m_bEnded || m_bLastDrawn) {
        m_bOperatorAsked = false;
        return;
    }
    // The question goes below what the dialog shows now, its buttons on a line that stays:
    // the operator reads them while answering.
    m_liveLine = CTerminalView::LiveLine::Kept;
    RedrawWindow();
    m_liveLine = CTerminalView::LiveLine::InPlace;
    m_view.Interrupt();
    const HWND window = m_hWnd;
    const OperatorQuestion kind = QuestionKind();
    const std::wstring question =
        L"[" + m_pState->text.str() + (kind == OperatorQuestion::Key ? L"] Eingabe?" : L"] OK?");
    const std::wstring shown = CTerminalView::PlainText(Picture());
    auto answerSlot = std::make_shared<std::wstring>();
    m_pOperatorAnswer = answerSlot;
    try {
        std::thread([window, question, kind, shown, answerSlot] {
            std::optional<std::wstring> answer;
            try {
                answer = AskOperator(question, kind, {}, shown);
                if (answer) *answerSlot = *answer;
            } catch (...) {
                // A question that failed (an allocation) has nobody who answers it.
                answer.reset();
            }
            ::PostMessage(window, kOperatorAnswered, answer ? 1 : 0, 0);
        }).detach();
    } catch (const std::exception&) {
        // No thread for the question: nobody can answer it.
        ::PostMessage(window, kOperatorAnswered, 0, 0);
    }
}

void DrawDialogForTheLastTime(HWND dialog, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (::IsWindow(dialog) && ::SendMessage(dialog, kDrawLastTime, 0, 0) == 0) {
        if (!afx::TerminalScreen::Of(stderr).WaitForNoQuestion(until)) return;
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam == VK_RETURN) SendMessage(WM_COMMAND, IDOK, 0);
    if (msg->wParam == VK_ESCAPE) SendMessage(WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAskOperatorNow) {
        AskOperatorNow();
        return 0;
    }
    if (message == kDrawLastTime) {
        if (m_pState->visible && !m_bEnded && !m_bLastDrawn &&
            !m_view.Draw(Picture(), CTerminalView::LiveLine::Kept)) {
            return 0;
        }
        m_bLastDrawn = true;
        return 1;
    }
    if (message != kOperatorAnswered) return CWnd::WindowProc(message, wParam, lParam);
    m_bOperatorAsked = false;
    // An answer that comes after the button or the dialog was hidden again presses nothing.
    CWnd* ok = GetDlgItem(IDOK);
    if (!ok || !ok->IsWindowVisible() || !m_pState->visible) return 0;
    if (wParam) {
        OnOperatorAnswer(m_pOperatorAnswer ? *m_pOperatorAnswer : std::wstring());
    } else {
        OnNoOperator();
    }
    // Nothing was drawn while the operator was asked: what changed meanwhile shows now.
    if (m_hWnd && m_pState->visible && !m_bEnded) RedrawWindow();
    return 0;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (m_pState->visible && !m_bEnded && !m_bLastDrawn) m_view.Draw(Picture(), m_liveLine);
        ::ValidateRect(m_hWnd, nullptr);
        return 0;
    case WM_CLOSE:
        SendMessage(WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) {
            CWnd* ok = GetDlgItem(IDOK);
            if (ok && ok->IsWindowVisible()) AskOperatorForOk();
        }
        return 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
    // A control's notification is not a click, even from a control numbered like a button.
    if ((wParam >> 16) != 0) return FALSE;
    switch (static_cast<int>(wParam & 0xFFFF)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

void CDialog::OnDestroy() { m_bModal = false; }
