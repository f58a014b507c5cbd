/*
 * Builds and runs the unlock-key dialog. The layout comes from a template made in code, and
 * OnInitDialog fills it from the engine's ConfigZKBData record through DialogTexts, then gives the
 * focus to the key field where the operator types. Two check digits are shown with the record: the
 * first over FIN, ECU name, variant, seed and access mode; the second appears only once a key is
 * present and has the key in place of the seed. Both come from CalcCheckDigit, a CRC-32 in the
 * manner of POSIX cksum, with the text's length appended and the result complemented.
 */
#include "kestrin/parametrization/MorvikZKB.h"

#include <array>
#include <cstdint>

#include "afx/WinApp.h"
#include "common/ConfigZKBData.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// Applied most significant bit first: bits leave at the top of the register, and the polynomial is
// folded in when the bit shifted out was set.
constexpr std::uint32_t kCksumPolynomial = 0x04C11DB7;

// Built at compile time. Entry i is the remainder of i placed in the top byte after eight
// shift-and-fold rounds; for i = 1, the set bit reaches bit 31 after seven shifts, so the eighth
// yields the polynomial itself, 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> kCksumTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000U) ? (crc << 1) ^ kCksumPolynomial : crc << 1;
        table[i] = crc;
    }
    return table;
}();

// Feeds one byte: the top byte of the register, xored with the byte, picks the table row that
// replaces the eight bits shifted out.
constexpr std::uint32_t cksumStep(std::uint32_t crc, std::uint8_t byte) {
    return (crc << 8) ^ kCksumTable[((crc >> 24) ^ byte) & 0xFF];
}

// Rebuilt on every construction; sizes are in dialog units. The key field and the second
// check-digit field leave out the last field that the other edit fields set to kDisabled.
DialogTemplate zkbTemplate() {
    using Z = CMorvikZKB;
    // The record's values are shown, not edited.
    constexpr bool kDisabled = false;
    DialogTemplate t;
    t.caption = L"Eingabe Entriegelungsschlüssel";
    t.rect = CRect{0, 0, 279, 305};
    // Turns origin and size into edges: at(222, 7, 50, 14) gives left 222, top 7, right 272,
    // bottom 21.
    auto at = [](LONG x, LONG y, LONG width, LONG height) { return CRect{x, y, x + width, y + height}; };
    t.items = {
        {IDOK, ControlKind::Button, L"OK", at(222, 7, 50, 14), true, 0},
        {IDCANCEL, ControlKind::Button, L"Cancel", at(222, 24, 50, 14), true, 0},
        {Z::IDC_INFO, ControlKind::Static, L"Info.....\n\rxxxxx", at(15, 14, 195, 71), true, 0},
        {Z::IDC_FIN_LABEL, ControlKind::Static, L"FIN:", at(15, 94, 87, 14), true, 0},
        {Z::IDC_FIN, ControlKind::Edit, L"", at(110, 94, 109, 13), true, 0, kDisabled},
        {Z::IDC_ECU_LABEL, ControlKind::Static, L"Steuergerät:", at(15, 112, 89, 14), true, 0},
        {Z::IDC_ECU, ControlKind::Edit, L"", at(110, 113, 110, 13), true, 0, kDisabled},
        {Z::IDC_VARIANT_LABEL, ControlKind::Static, L"Variante", at(15, 132, 89, 14), true, 0},
        {Z::IDC_VARIANT, ControlKind::Edit, L"", at(110, 132, 111, 13), true, 0, kDisabled},
        {Z::IDC_SEED_LABEL, ControlKind::Static, L"Seed:", at(15, 153, 87, 14), true, 0},
        {Z::IDC_SEED, ControlKind::Edit, L"", at(110, 153, 112, 13), true, 0, kDisabled},
        {Z::IDC_ACCESS_MODE_LABEL, ControlKind::Static, L"Zugriffsmodus:", at(15, 172, 88, 14), true, 0},
        {Z::IDC_ACCESS_MODE, ControlKind::Edit, L"", at(110, 173, 112, 13), true, 0, kDisabled},
        {Z::IDC_CHECK_DIGIT1_LABEL, ControlKind::Static, L"Prüfziffer 1", at(15, 193, 88, 14), true, 0},
        {Z::IDC_CHECK_DIGIT1, ControlKind::Edit, L"", at(110, 193, 113, 13), true, 0, kDisabled},
        {Z::IDC_KEY_LABEL, ControlKind::Static, L"Entriegelungscode", at(15, 226, 87, 12), true, 0},
        {Z::IDC_KEY, ControlKind::Edit, L"", at(110, 226, 114, 12), true, 0},
        {Z::IDC_CHECK_DIGIT2_LABEL, ControlKind::Static, L"Prüfziffer 2", at(15, 246, 87, 14), true, 0},
        {Z::IDC_CHECK_DIGIT2, ControlKind::Edit, L"", at(110, 246, 116, 13), true, 0},
    };
    return t;
}

// Looks up the application's flash data on every call, so each text reflects the current
// thesaurus.
CString thesaurusText(int id) { return KestrinApp()->m_FlashData.ThesaurusText(id); }

}  // namespace

CMorvikZKB::CMorvikZKB(CWnd* parent) : CDialog(zkbTemplate(), parent) {}

CMorvikZKB::~CMorvikZKB() = default;

// Only these seven controls are bound to members. The two check-digit fields get their text
// directly in OnInitDialog and are never read back.
void CMorvikZKB::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Text(dx, IDC_FIN, m_strFinText);
    DDX_Text(dx, IDC_ACCESS_MODE, m_strAccessModeText);
    DDX_Text(dx, IDC_ECU, m_strEcuText);
    DDX_Text(dx, IDC_INFO, m_strInfoText);
    DDX_Text(dx, IDC_KEY, m_strKey);
    DDX_Text(dx, IDC_VARIANT, m_strVariantText);
    DDX_Text(dx, IDC_SEED, m_strSeedText);
}

CMorvikZKB::Texts CMorvikZKB::DialogTexts(const ConfigZKBData& record) {
    Texts texts;
    texts.caption = thesaurusText(151359);
    const CString info1 = thesaurusText(10858);
    const CString info2 = thesaurusText(151360);
    const CString info3 = thesaurusText(151361);
    // Zero-padded to eight hex digits, so a value of 0xABCDEF shows as 00ABCDEF.
    CString check1;
    check1.Format(L"%08X", CalcCheckDigit(record.m_strFIN + record.m_strECUName + record.m_strVariant +
                                          record.m_strSeed + record.m_strAccessMode));
    // Stays empty without a key. With a key, it is formatted without padding, so 0xABCDEF shows as
    // ABCDEF.
    CString check2;
    if (!record.m_strKey.IsEmpty()) {
        check2.Format(L"%X", CalcCheckDigit(record.m_strFIN + record.m_strECUName + record.m_strVariant +
                                            record.m_strKey + record.m_strAccessMode));
    }
    texts.controls = {
        {IDC_INFO, FormatText(L"%s:\r\n\r\n%s\r\n\r\n%s", info1.GetString(), info2.GetString(), info3.GetString())},
        {IDC_FIN, record.m_strFIN},
        {IDC_ECU, record.m_strECUName},
        {IDC_VARIANT, record.m_strVariant},
        {IDC_SEED, record.m_strSeed},
        {IDC_ACCESS_MODE, record.m_strAccessMode},
        {IDC_FIN_LABEL, thesaurusText(2633) + L":"},
        {IDC_ECU_LABEL, thesaurusText(4650) + L":"},
        {IDC_VARIANT_LABEL, thesaurusText(24055) + L":"},
        {IDC_ACCESS_MODE_LABEL, thesaurusText(151362)},
        {IDC_CHECK_DIGIT1_LABEL, thesaurusText(24985) + L" 1:"},
        {IDC_CHECK_DIGIT2_LABEL, thesaurusText(24985) + L" 2:"},
        {IDC_KEY_LABEL, thesaurusText(153596) + L":"},
        {IDC_CHECK_DIGIT1, check1},
        {IDC_KEY, record.m_strKey},
        {IDC_CHECK_DIGIT2, check2},
    };
    return texts;
}

BOOL CMorvikZKB::OnInitDialog() {
    CDialog::OnInitDialog();
    CWinApp* app = AfxGetApp();
    // Only the Z-order changes: SWP_NOSIZE and SWP_NOMOVE make the zero position and size be
    // ignored.
    SetWindowPos(app ? app->m_pMainWnd : nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
    // Without a record the fields stay empty rather than reading through a null pointer.
    const ConfigZKBData empty;
    const ConfigZKBData* record = KestrinApp()->m_FlashData.m_pConfigZKBData;
    // The texts are set after the base initialisation, so they are what the fields show when the
    // dialog opens.
    const Texts texts = DialogTexts(record ? *record : empty);
    SetWindowText(texts.caption);
    for (const auto& [id, text] : texts.controls) {
        if (CWnd* control = GetDlgItem(id)) control->SetWindowText(text);
    }
    CWnd* key = GetDlgItem(IDC_KEY);
    // Caps what the operator can type into the key field at kKeyLength characters.
    static_cast<CEdit*>(key)->SetLimitText(kKeyLength);
    key->SetFocus();
    return TRUE;
}

void CMorvikZKB::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Returning TRUE from the initialisation gave the focus to the first control: the key
    // field takes it back, so the operator's keys go into it.
    GetDlgItem(IDC_KEY)->SetFocus();
}

// Only the low byte of each character enters the CRC. The length then follows least significant
// byte first until no bits remain: a length of 300 (0x12C) feeds 0x2C, then 0x01.
DWORD CMorvikZKB::CalcCheckDigit(const CString& text) {
    std::uint32_t crc = 0;
    for (wchar_t ch : text.str()) crc = cksumStep(crc, static_cast<std::uint8_t>(ch & 0xFF));
    for (auto length = static_cast<std::uint64_t>(text.GetLength()); length != 0; length >>= 8) {
        crc = cksumStep(crc, static_cast<std::uint8_t>(length & 0xFF));
    }
    return ~crc;
}

// The notification code is in the high word of wParam and the control id in the low word. Both
// change notifications from the key field are consumed here and never reach the base handler.
BOOL CMorvikZKB::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto code = static_cast<WORD>(wParam >> 16);
    if ((wParam & 0xFFFF) == IDC_KEY && (code == EN_CHANGE || code == EN_UPDATE)) {
        OnChangeKeyEdit();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CMorvikZKB::OnChangeKeyEdit() {}

OperatorQuestion CMorvikZKB::QuestionKind() const { return OperatorQuestion::Key; }

// Ends the modal loop with kNobodyAnswered as the dialog's result.
void CMorvikZKB::OnNoOperator() { EndDialog(kNobodyAnswered); }
