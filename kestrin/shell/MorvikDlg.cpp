/*
 * Runs the modal status dialog that the job thread drives from outside by sending WM_STATUS_*
 * messages to g_hStatusDialog, which OnInitDialog points at this window. Text messages update the
 * static text. Mode messages go through SetMode, which picks what each timer tick does: a bitmap
 * animation, or a progress countdown. The shared flag g_bOperatorConfirmed is set by the OK
 * button, the end of the countdown, progress mode and OnNoOperator, each followed by
 * NoteStatusChange. A text sent with a nonzero lParam clears the flag again.
 */
#include "kestrin/shell/MorvikDlg.h"

#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kAnimationStep = 100;   // ms
constexpr UINT kCountdownStep = 200;   // ms
// 50 ticks of 200 ms make the ten-second countdown.
constexpr int kCountdownSteps = 50;    // ten seconds
constexpr int kCaptionRow = 1218;
constexpr int kTopEdge = 200;

DialogTemplate morvikTemplate() {
    DialogTemplate t;
    t.caption = L"Parameter-Download";
    t.rect = CRect{0, 0, 227, 110};
    t.items = {
        {IDOK, ControlKind::Button, L"OK", CRect{91, 87, 141, 99}, false, 0},
        {IDC_STATIC, ControlKind::Frame, L"", CRect{7, 3, 221, 102}, true, 0},
        {IDC_PICTURE, ControlKind::Picture, L"", CRect{93, 51, 139, 83}, true, IDB_ANIMATION_FIRST},
        {IDC_PROGRESS, ControlKind::Progress, L"", CRect{35, 51, 191, 64}, false, 0},
        {IDC_STATUS_TEXT, ControlKind::Static, L"Static", CRect{9, 5, 217, 45}, true, 0},
    };
    return t;
}

}  // namespace

CMorvikDlg::CMorvikDlg(CWnd* parent) : CDialog(morvikTemplate(), parent) {}

CMorvikDlg::~CMorvikDlg() = default;

void CMorvikDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Control(dx, IDC_PICTURE, m_picture);
    DDX_Text(dx, IDC_STATUS_TEXT, m_sStatusText);
}

BOOL CMorvikDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A buffer of its own: the job's thread uses the application's catalogue buffer.
    wchar_t caption[1024];
    // The caption in the template is replaced here by catalogue row 1218.
    SetWindowText(KestrinApp()->LoadCatalogueText(caption, kCaptionRow));
    g_bOperatorConfirmed = false;
    m_bBackward = 0;
    // Only from here on do the job's status messages reach this window.
    g_hStatusDialog = m_hWnd;
    m_picture.SetBitmap(IDB_ANIMATION_FIRST + static_cast<UINT>(m_nStep));
    return TRUE;
}

BOOL CMorvikDlg::PreTranslateMessage(MSG* msg) {
    // Only Enter reaches the dialog: Esc must never end it.
    if (msg->message == WM_KEYDOWN && msg->wParam != VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CMorvikDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_STATUS_TEXT:
        // A status text with lParam 5 is dropped whole: no text change, no record on the
        // application, and no default processing.
        if (lParam == 5) return 0;
        m_sStatusText = reinterpret_cast<const wchar_t*>(wParam);
        UpdateData(FALSE);
        // The application keeps the last shown text.
        KestrinApp()->m_sLastStatusText = m_sStatusText;
        if (lParam != 0) {
            g_bOperatorConfirmed = false;
            // An answer taken before this text does not count: the operator is asked again.
            if (m_btnOk.IsWindowVisible()) AskOperatorForOk();
        }
        break;
    case WM_STATUS_MODE: SetMode(static_cast<int>(wParam)); break;
    case WM_STATUS_KILLTIMER: KillTimer(m_nTimerId); break;
    case WM_STATUS_SHOWOK:
        m_btnOk.ShowWindow(SW_SHOW);
        RedrawWindow();
        break;
    case WM_STATUS_CLOSE: CDialog::OnOK(); break;
    default: break;
    }
    // Every message other than a dropped lParam-5 text also reaches the base window procedure,
    // including the ones handled above.
    return CDialog::WindowProc(message, wParam, lParam);
}

void CMorvikDlg::SetMode(int mode) {
    m_nMode = mode;
    switch (mode) {
    case STATUS_MODE_ANIMATION:
        m_nStep = 0;
        // The timer id is kept so that KillTimer stops it; SetTimer with the same kTimer id
        // replaces a running timer.
        m_nTimerId = SetTimer(kTimer, kAnimationStep);
        break;
    case STATUS_MODE_PROGRESS:
        m_btnOk.ShowWindow(SW_HIDE);
        m_picture.ShowWindow(SW_HIDE);
        m_progress.ShowWindow(SW_SHOW);
        m_progress.SetRange(0, kCountdownSteps);
        m_nStep = 0;
        // Entering progress mode counts as confirmed and wakes the waiters; the step restarts at 0
        // for a following countdown.
        g_bOperatorConfirmed = true;
        NoteStatusChange();
        break;
    // The countdown does not reset m_nStep; it goes on from the step it finds.
    case STATUS_MODE_COUNTDOWN: m_nTimerId = SetTimer(kTimer, kCountdownStep); break;
    case STATUS_MODE_SHOWOK:
        m_progress.ShowWindow(SW_HIDE);
        m_btnOk.ShowWindow(SW_SHOW);
        break;
    case STATUS_MODE_HIDEPROGRESS: m_progress.ShowWindow(SW_HIDE); break;
    default: break;
    }
}

void CMorvikDlg::OnTimer(UINT_PTR id) {
    switch (m_nMode) {
    case STATUS_MODE_ANIMATION:
        // The step swings between 0 and 5: at 5 it turns back, at 0 it turns forward, so the
        // bitmaps run 0..5..0.
        if (m_nStep > 4) m_bBackward = 1;
        if (m_nStep < 1) m_bBackward = 0;
        m_nStep += m_bBackward ? -1 : 1;
        m_picture.SetBitmap(IDB_ANIMATION_FIRST + static_cast<UINT>(m_nStep));
        break;
    case STATUS_MODE_COUNTDOWN:
        m_progress.SetPos(m_nStep);
        ++m_nStep;
        // On the 50th tick the timer stops and the end of the countdown counts as the operator's
        // confirmation.
        if (m_nStep >= kCountdownSteps) {
            KillTimer(m_nTimerId);
            g_bOperatorConfirmed = true;
            NoteStatusChange();
        }
        break;
    // In any other mode a tick only redraws.
    default: RedrawWindow(); break;
    }
    CDialog::OnTimer(id);
}

// The dialog stays open after OK; it closes only on WM_STATUS_CLOSE.
void CMorvikDlg::OnOK() {
    {
        // The log lock is held across the reopen and the write, so no other thread writes to the
        // log in between.
        std::lock_guard lock(g_LogFileLock);
        CKestrinApp* app = KestrinApp();
        CStdioFile& log = app->m_LogFile;
        if (!log.IsOpen()) app->m_FlashData.ReopenLogFile(&log);
        app->m_FlashData.WriteLogText(&log, L"\r\n>>>OK-BUTTON\r\n");
        // The job goes on after the button: its lines, and the libraries', still land.
        log.CloseUntilNextWrite();
    }
    KillTimer(m_nTimerId);
    g_bOperatorConfirmed = true;
    NoteStatusChange();
}

void CMorvikDlg::OnNoOperator() {
    // With no operator, both flags are set, so waits end as if OK had been pressed.
    g_bOperatorAbsent = true;
    g_bOperatorConfirmed = true;
    NoteStatusChange();
}

void CMorvikDlg::OnClose() {
    KillTimer(m_nTimerId);
    CDialog::OnClose();
}

void CMorvikDlg::OnPaint() {
    CRect rect;
    GetWindowRect(&rect);
    // Each paint moves the window to a top edge of 200, keeping its left edge and its size.
    MoveWindow(rect.left, kTopEdge, rect.Width(), rect.Height());
    CDialog::OnPaint();
}
