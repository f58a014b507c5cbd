#pragma once
// The status dialog: the operator's one window while a job runs. The job drives it only
// through the status messages (StatusMessages.h); the operator's answer comes back through
// g_bOperatorConfirmed (StatusGlobals.h).
#include "afx/Dialog.h"

// Resources of the dialog.
constexpr int IDC_PICTURE = 1018;
constexpr int IDC_STATUS_TEXT = 1021;
constexpr int IDC_PROGRESS = 1023;
constexpr UINT IDB_ANIMATION_FIRST = 147;   // six frames, 147 to 152

class CMorvikDlg : public CDialog {
public:
    enum { IDD = 138 };

    explicit CMorvikDlg(CWnd* parent = nullptr);
    ~CMorvikDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;

    CButton m_btnOk;
    CProgressCtrl m_progress;
    CStatic m_picture;
    CString m_sStatusText;
    int m_nStep = 0;
    UINT_PTR m_nTimerId = 0;
    BYTE m_bBackward = 0;   // direction of the animation: 0 forward, 1 backward
    int m_nMode = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnPaint() override;
    void OnNoOperator() override;

private:
    void SetMode(int mode);
};
