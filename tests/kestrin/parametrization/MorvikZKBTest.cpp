// The key-entry dialog: its texts and check digits for a key record, and how it ends for a
// scripted operator, a cancelled dialog and one that nobody can answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DialogThread.h"
#include "FreshApp.h"
#include "ScopedOperator.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "Watchdog.h"
#include "common/ConfigZKBData.h"
#include "kestrin/parametrization/MorvikZKB.h"

namespace {

using Z = CMorvikZKB;

// Each test gets three things: a thesaurus of the dialog's texts in a temporary folder, a filled
// key record registered as the application's ConfigZKBData, and a scripted operator. The expected
// texts and check digits in the tests below are all derived from these values.
class KeyDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The assertion stops the test before theApp is handed the handle of a thesaurus that did
        // not load.
        ASSERT_TRUE(m_thesaurus.ready());
        theApp.m_hThesaurus = m_thesaurus.handle();
        m_record.m_strFIN = L"WDB9630321L000001";
        m_record.m_strAccessMode = L"0B";
        m_record.m_strECUName = L"ACM301T";
        m_record.m_strVariant = L"ACM301T_0E";
        m_record.m_strSeed = L"1A2B3C4D";
        // The record is registered by address, so it must outlive every dialog a test makes.
        // TearDown clears the pointer before resetting the application so that no later test
        // reaches this fixture's member.
        theApp.m_FlashData.m_pConfigZKBData = &m_record;
    }
    void TearDown() override {
        theApp.m_FlashData.m_pConfigZKBData = nullptr;
        ResetApplication(theApp);
    }

    // This searches the (control, text) pairs linearly. A control that is absent adds a non-fatal
    // failure and yields an empty CString, so one test reports every missing control instead of
    // stopping at the first.
    static CString Shown(const Z::Texts& texts, int id) {
        for (const auto& [control, text] : texts.controls) {
            if (control == id) return text;
        }
        ADD_FAILURE() << "control " << id << " is not set";
        return {};
    }

    TempDir m_dir;
    // The file holds one tab-separated id and text per line, and the caption, labels and info text
    // are looked up here. "Zugriffsmodus:" already carries its colon and is still expected on
    // screen with only one.
    TestThesaurus m_thesaurus{m_dir,
                              "151359\tEntriegelung\n10858\tHinweis\n151360\tBackend nicht erreichbar\n"
                              "151361\tCode telefonisch erfragen\n2633\tFIN\n4650\tSteuergerät\n24055\tVariante\n"
                              "151362\tZugriffsmodus:\n24985\tPrüfziffer\n153596\tEntriegelungscode\n"};
    ConfigZKBData m_record;
    // Each test picks the operator's answers with Use before it opens a dialog.
    ScopedOperator m_operator;
};

// Each wide character enters the checksum by its low byte alone, so texts that differ only in high
// bytes share a check digit. The empty text gives 0xFFFFFFFF.
TEST(KeyDialogCheckDigit, IsThePosixCksumOfTheLowBytes) {
    const struct {
        const wchar_t* text;
        DWORD expected;
    } cases[] = {
        {L"", 0xFFFFFFFF},
        {L"a", 0x48C279FE},
        {L"123456789", 0x377A6011},
        {L"\u0161", 0x48C279FE},   // U+0161 enters as its low byte 0x61, 'a'
        {L"\u0131\u0232\u0333\u0434\u0535\u0636\u0737\u0838\u0939", 0x377A6011},   // "123456789" in low bytes
    };
    for (const auto& c : cases) {
        // The text is printed on failure because the single-character cases can only be told apart
        // by their high bytes.
        EXPECT_EQ(Z::CalcCheckDigit(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST_F(KeyDialogTest, ShowsTheRecordWithItsCheckDigitAndNoSecondOneWithoutAKey) {
    // DialogTexts computes the caption and control texts from a record alone, without a window, so
    // the texts can be checked before any dialog exists.
    const Z::Texts texts = Z::DialogTexts(m_record);
    EXPECT_EQ(texts.caption, CString(L"Entriegelung"));
    const std::pair<int, const wchar_t*> shown[] = {
        {Z::IDC_INFO, L"Hinweis:\r\n\r\nBackend nicht erreichbar\r\n\r\nCode telefonisch erfragen"},
        {Z::IDC_FIN, L"WDB9630321L000001"},
        {Z::IDC_ECU, L"ACM301T"},
        {Z::IDC_VARIANT, L"ACM301T_0E"},
        {Z::IDC_SEED, L"1A2B3C4D"},
        {Z::IDC_ACCESS_MODE, L"0B"},
        {Z::IDC_FIN_LABEL, L"FIN:"},
        {Z::IDC_ECU_LABEL, L"Steuergerät:"},
        {Z::IDC_VARIANT_LABEL, L"Variante:"},
        {Z::IDC_ACCESS_MODE_LABEL, L"Zugriffsmodus:"},
        {Z::IDC_CHECK_DIGIT1_LABEL, L"Prüfziffer 1:"},
        {Z::IDC_CHECK_DIGIT2_LABEL, L"Prüfziffer 2:"},
        {Z::IDC_KEY_LABEL, L"Entriegelungscode:"},
        {Z::IDC_KEY, L""},
        {Z::IDC_CHECK_DIGIT2, L""},
    };
    // Each control is compared on its own, so one wrong text does not hide the others.
    for (const auto& [id, text] : shown) EXPECT_EQ(Shown(texts, id), CString(text)) << "control " << id;
    // cksum of FIN, ECU name, variant, seed and access mode, in that order and without separators.
    EXPECT_EQ(Shown(texts, Z::IDC_CHECK_DIGIT1), CString(L"F595D959"));

    // With a key set, the key field shows it. Check digit 2 is then computed over the same fields
    // as check digit 1, with the key taking the seed's place.
    m_record.m_strKey = L"9F1E";
    const Z::Texts keyed = Z::DialogTexts(m_record);
    EXPECT_EQ(Shown(keyed, Z::IDC_KEY), CString(L"9F1E"));
    EXPECT_EQ(Shown(keyed, Z::IDC_CHECK_DIGIT2), CString(L"AB41B5CD")) << "the key in place of the seed";

    // A default record has every field empty, so check digit 1 is the checksum of the empty text,
    // FFFFFFFF, as in the cases of the test above.
    const Z::Texts empty = Z::DialogTexts(ConfigZKBData{});
    EXPECT_EQ(Shown(empty, Z::IDC_CHECK_DIGIT1), CString(L"FFFFFFFF"));
}

// The modal dialog has three ends. It returns IDOK with the typed key, or IDCANCEL. It returns
// kNobodyAnswered when the script gives no usable answer, which includes a key that is not four
// characters long. The case "1a2B" shows that the key keeps its letter case.
TEST_F(KeyDialogTest, EndsAsTheOperatorAnswersAndTakesOnlyAKeyOfFourCharacters) {
    Watchdog watchdog;
    const struct {
        const char* script;   // nullptr: a script whose answers have run out, so nobody answers
        INT_PTR result;
        const wchar_t* key;
    } cases[] = {
        {"key=1A2B", IDOK, L"1A2B"},
        {"key=1a2B", IDOK, L"1a2B"},
        // A key of another form is refused at the question: nobody gave a key.
        {"key=1a2B3c", CMorvikZKB::kNobodyAnswered, L""},
        {"ok", IDOK, L""},
        {"cancel", IDCANCEL, L""},
        {nullptr, CMorvikZKB::kNobodyAnswered, L""},   // nobody was there to cancel
    };
    for (const auto& c : cases) {
        const std::string name = c.script ? c.script : "nobody answers";
        // Every case gets a fresh script and a fresh dialog. The null case writes a script holding
        // only a blank line, so the operator's answers run out at once.
        m_operator.Use(c.script ? c.script : m_dir.write("no-answers.txt", "\n").c_str());
        CMorvikZKB dialog;
        EXPECT_EQ(dialog.DoModal(), c.result) << name;
        if (c.result == IDOK) {
            EXPECT_EQ(dialog.m_strKey, CString(c.key)) << name;
            EXPECT_EQ(dialog.m_strFinText, m_record.m_strFIN) << name << ": the shown values come back with OK";
        }
        // After every case the fixture's record still has an empty key. The dialog returns the key
        // only in its own m_strKey.
        EXPECT_TRUE(m_record.m_strKey.IsEmpty()) << name << ": the dialog leaves the record to its caller";
    }
}

// This returns a copy of the control's state from the dialog's Picture. An unknown id adds a
// failure and returns a default WindowState, so the checks that follow compare against its empty
// values.
WindowState ControlOf(const CDialog& dialog, int id) {
    for (const WindowState& control : dialog.Picture().controls) {
        if (control.id == id) return control;
    }
    ADD_FAILURE() << "no control " << id;
    return {};
}

// The modeless dialog is made with a parent and stays hidden until shown. The record's fields are
// read-only, and the key and check digit 2 fields take input.
TEST_F(KeyDialogTest, ModelessItShowsTheRecordReadOnlyAndTakesTheKeyInItsKeyField) {
    Watchdog watchdog;
    const struct {
        const char* script;
        const wchar_t* key;   // m_strKey once the dialog has ended
    } cases[] = {
        {"key=9F1E", L"9F1E"},
        {"cancel", L""},
    };
    for (const auto& c : cases) {
        m_operator.Use(c.script);
        CWnd parent;
        CMorvikZKB dialog;
        // Placed away from where its template puts it, at a size of its own: the initialisation
        // places it in the window order and keeps both.
        const CRect placed{37, 41, 37 + 300, 41 + 320};
        // The placement is set before Create so the test can confirm that the initialisation keeps
        // both position and size.
        dialog.MoveWindow(placed.left, placed.top, placed.Width(), placed.Height());
        ASSERT_TRUE(dialog.Create(&parent)) << c.script;
        EXPECT_EQ(dialog.GetParent(), &parent);
        EXPECT_FALSE(dialog.IsWindowVisible()) << "its template does not show it when it is made";
        CRect rect;
        dialog.GetWindowRect(&rect);
        EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<LONG>({placed.left, placed.top, placed.right, placed.bottom}))
            << "the initialisation neither moves nor sizes it";

        // For each read-only field, the test checks four things. The field shows a non-empty value
        // and is disabled. SetFocus returns null because the field takes no focus. Typing accepts
        // no character and leaves the text as it was.
        for (const int id : {Z::IDC_FIN, Z::IDC_ECU, Z::IDC_VARIANT, Z::IDC_SEED, Z::IDC_ACCESS_MODE, Z::IDC_CHECK_DIGIT1}) {
            const CString before = ControlOf(dialog, id).text;
            EXPECT_FALSE(before.IsEmpty()) << "control " << id << " shows its value";
            EXPECT_FALSE(ControlOf(dialog, id).enabled) << "control " << id;
            EXPECT_EQ(dialog.GetDlgItem(id)->SetFocus(), nullptr) << "control " << id;
            EXPECT_EQ(static_cast<CEdit*>(dialog.GetDlgItem(id))->TypeText(L"0"), 0) << "control " << id;
            EXPECT_EQ(ControlOf(dialog, id).text, before) << "control " << id;
        }
        EXPECT_TRUE(ControlOf(dialog, Z::IDC_KEY).enabled);
        EXPECT_TRUE(ControlOf(dialog, Z::IDC_CHECK_DIGIT2).enabled);

        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(ControlOf(dialog, Z::IDC_KEY).focused) << "shown, the key field has the focus";
        // The scripted operator runs until the dialog hides itself. m_strKey then holds the typed
        // key, or stays empty when the operator cancelled.
        RunUntilHidden(dialog);
        EXPECT_EQ(dialog.m_strKey, CString(c.key)) << c.script;
        // Ending the dialog only hides it, so each case destroys its window before the next dialog
        // is made.
        EXPECT_TRUE(dialog.DestroyWindow()) << c.script;
    }
}

}  // namespace
