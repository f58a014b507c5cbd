#pragma once
// The key-entry dialog: the operator types the unlock key of the ECU when the back-end could
// not calculate it. It shows the run's key record (m_pConfigZKBData of the application's
// engine) with a check digit over its values in fields that cannot be edited; after OK,
// m_strKey holds the typed key. Run modally (DoModal) or modeless (Create, then ShowWindow).
// Once shown the key field has the focus: headless, the operator's "key=<key>" types the key
// into it and presses OK, "cancel" cancels, and a dialog nobody can answer ends with
// kNobodyAnswered, neither OK nor Cancel: no operator was there to cancel it.
#include <utility>
#include <vector>

#include "afx/Dialog.h"

struct ConfigZKBData;

class CMorvikZKB : public CDialog {
public:
    enum { IDD = 129 };
    enum : int {
        IDC_SEED = 1000,
        IDC_KEY = 1001,
        IDC_SEED_LABEL = 1002,
        IDC_KEY_LABEL = 1003,
        IDC_INFO = 1004,
        IDC_FIN_LABEL = 1005,
        IDC_FIN = 1006,
        IDC_ECU_LABEL = 1007,
        IDC_ECU = 1008,
        IDC_VARIANT_LABEL = 1009,
        IDC_VARIANT = 1010,
        IDC_ACCESS_MODE_LABEL = 1011,
        IDC_ACCESS_MODE = 1012,
        IDC_CHECK_DIGIT1_LABEL = 1013,
        IDC_CHECK_DIGIT1 = 1014,
        IDC_CHECK_DIGIT2 = 1015,
        IDC_CHECK_DIGIT2_LABEL = 1016,
    };
    static constexpr UINT kKeyLength = 4;
    // What DoModal returns when nobody could answer.
    static constexpr int kNobodyAnswered = IDABORT;

    // What the dialog shows for a record once initialised: its caption and the text of each
    // control it sets, by control id.
    struct Texts {
        CString caption;
        std::vector<std::pair<int, CString>> controls;
    };

    explicit CMorvikZKB(CWnd* parent = nullptr);
    ~CMorvikZKB() override;

    BOOL OnInitDialog() override;

    static Texts DialogTexts(const ConfigZKBData& record);
    // The POSIX cksum of the low bytes of the text's characters.
    static DWORD CalcCheckDigit(const CString& text);

    CButton m_btnCancel;
    CButton m_btnOK;
    CString m_strFinText;
    CString m_strAccessModeText;
    CString m_strEcuText;
    CString m_strInfoText;
    CString m_strKey;
    CString m_strVariantText;
    CString m_strSeedText;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnChangeKeyEdit();
    void OnShowWindow(BOOL show, UINT status) override;
    OperatorQuestion QuestionKind() const override;
    void OnNoOperator() override;
};
