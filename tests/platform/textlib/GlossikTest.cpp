#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "TextlibFixture.h"
#include "afx/JobSecrets.h"
#include "textlib/Glossik.h"

namespace {

constexpr int kBuffer = glossik::kTextBufferChars;

const char* const kThesaurus =
    "5658\tBitte warten (Thesaurus)\n"
    "64367\tDie Datei '%1%' wurde nicht gefunden.\n"
    "36606\tKestrin\n";

class GlossikTest : public ::testing::Test {
protected:
    int OpenDefault() {
        m_folder.WriteThesaurus(kThesaurus);
        return glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\nTempPath=tmp\r\n").c_str());
    }
    std::wstring Lookup(int handle, int id) {
        std::vector<wchar_t> buffer(kBuffer, L'#');
        const wchar_t* text = glossik::GetThesaurusString(handle, buffer.data(), id);
        EXPECT_EQ(text, buffer.data());
        return text ? std::wstring(text) : std::wstring(L"<null>");
    }
    TextlibFolder m_folder;
};

}  // namespace

TEST_F(GlossikTest, LooksUpTextsOfTheThesaurusBesideTheIni) {
    const int handle = OpenDefault();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Lookup(handle, 5658), L"Bitte warten (Thesaurus)");
    EXPECT_EQ(Lookup(handle, 36606), L"Kestrin");
    EXPECT_EQ(Lookup(handle, 12345), L"[Text 12345]");
    EXPECT_EQ(Lookup(handle + 1000, 5658), L"[Text 5658]");   // a handle never handed out
    EXPECT_EQ(Lookup(0, 5658), L"[Text 5658]");
    EXPECT_EQ(glossik::GetThesaurusString(handle, nullptr, 5658), nullptr);
}

TEST_F(GlossikTest, ThesaurusFileNamedInTheIni) {
    m_folder.WriteThesaurus("1\tEins aus dem Unterordner\n", "texte/Deutsch.thes");
    const std::wstring ini = m_folder.WriteIni("[FILES]\r\nThesaurusFile=texte\\Deutsch.thes\r\n");
    const int handle = glossik::InitThesaur(ini.c_str());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Lookup(handle, 1), L"Eins aus dem Unterordner");
}

TEST_F(GlossikTest, DefaultNameMatchedWithoutRegardToCase) {
    m_folder.WriteThesaurus("1\tgross geschrieben\n", "KESTRIN.THES");
    const int handle = glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\n").c_str());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Lookup(handle, 1), L"gross geschrieben");
}

TEST_F(GlossikTest, NoReadableThesaurusGivesNoHandle) {
    EXPECT_EQ(glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\n").c_str()), 0);               // no file beside the ini
    EXPECT_EQ(glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\nThesaurusFile=fehlt.thes\r\n").c_str()), 0);
    m_folder.WriteThesaurus("1\tx\n", "ordner/inhalt.thes");
    EXPECT_EQ(glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\nThesaurusFile=ordner\r\n").c_str()), 0);  // a folder
    EXPECT_EQ(glossik::InitThesaur((m_folder.Folder() + L"/gibtsnicht.ini").c_str()), 0);
    EXPECT_EQ(glossik::InitThesaur(nullptr), 0);
}

TEST_F(GlossikTest, BrokenLinesAreSkippedAndReportedOnceForTheProcess) {
    m_folder.WriteThesaurus("1\tgut\nkaputt\n2\tauch gut\n");
    const std::wstring ini = m_folder.WriteIni("[FILES]\r\n");
    ::testing::internal::CaptureStderr();
    const int first = glossik::InitThesaur(ini.c_str());
    const int second = glossik::InitThesaur(ini.c_str());
    const std::string report = ::testing::internal::GetCapturedStderr();

    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(Lookup(first, 1), L"gut");
    EXPECT_EQ(Lookup(second, 2), L"auch gut");
    EXPECT_NE(report.find(":2: "), std::string::npos) << report;
    EXPECT_EQ(report.find(":2: "), report.rfind(":2: ")) << "reported more than once:\n" << report;
}

TEST_F(GlossikTest, LongTextIsCutToTheBuffer) {
    m_folder.WriteThesaurus("7\t" + std::string(3000, 'x') + "\n");
    const int handle = glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\n").c_str());
    ASSERT_NE(handle, 0);
    std::vector<wchar_t> buffer(kBuffer + 8, L'#');
    glossik::GetThesaurusString(handle, buffer.data(), 7);
    EXPECT_EQ(std::wcslen(buffer.data()), static_cast<std::size_t>(kBuffer - 1));
    EXPECT_EQ(buffer[kBuffer], L'#');
}

TEST_F(GlossikTest, TransformStringOfCatalogueRows) {
    const int handle = OpenDefault();
    ASSERT_NE(handle, 0);
    struct Case {
        const wchar_t* row;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"5658|Bitte warten...", L"Bitte warten (Thesaurus)"},   // the thesaurus text
        {L"4711|Voreinstellung", L"Voreinstellung"},              // no thesaurus text: the German default
        {L"4711|", L""},
        {L"Version DORVEX: %1%; Datum: %2%", L"Version DORVEX: %1%; Datum: %2%"},
        {L"|kein Thesaurus", L"|kein Thesaurus"},
        {L"12a|kein Thesaurus", L"12a|kein Thesaurus"},
        {L"99999999999|zu gross", L"99999999999|zu gross"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> buffer(kBuffer, L'\0');
        std::wcsncpy(buffer.data(), c.row, kBuffer - 1);
        glossik::TransformString(handle, buffer.data());
        EXPECT_STREQ(buffer.data(), c.shown) << "row " << testing::PrintToString(std::wstring(c.row));
    }

    std::vector<wchar_t> buffer(kBuffer, L'\0');
    std::wcscpy(buffer.data(), L"5658|Bitte warten...");
    glossik::TransformString(0, buffer.data());   // without a thesaurus the German default shows
    EXPECT_STREQ(buffer.data(), L"Bitte warten...");
}

TEST_F(GlossikTest, FormatToC1WLaysOutALabel) {
    std::vector<wchar_t> buffer(kBuffer, L'\0');
    std::wcscpy(buffer.data(), L"PID  ");
    EXPECT_EQ(glossik::FormatToC1W(0, buffer.data()), buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), L"PID" + std::wstring(glossik::kLabelColumn - 3, L' ') + L": ");

    const std::wstring longLabel(45, L'L');
    std::wcscpy(buffer.data(), longLabel.c_str());
    glossik::FormatToC1W(0, buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), longLabel + L": ");

    std::vector<wchar_t> full(kBuffer + 8, L'#');
    std::wmemset(full.data(), L'F', kBuffer - 1);
    full[kBuffer - 1] = L'\0';
    glossik::FormatToC1W(0, full.data());
    EXPECT_EQ(std::wcslen(full.data()), static_cast<std::size_t>(kBuffer - 1));
    EXPECT_EQ(full[kBuffer], L'#');

    EXPECT_EQ(glossik::FormatToC1W(0, nullptr), nullptr);
}

// The thesaurus holds the texts the program writes into the log itself: once it is read, a
// short secret no longer masks its words beside a digit, while it still masks every other word
// it stands in as a token of its own, and no word it stands inside.
TEST_F(GlossikTest, TheThesaurusWordsStayReadableBesideAShortSecret) {
    m_folder.WriteThesaurus("7101\tDer Kanal '%1%' wurde geöffnet.\n7102\tSteuergerät antwortet\n");
    ASSERT_NE(glossik::InitThesaur(m_folder.WriteIni("[FILES]\r\n").c_str()), 0);
    afx::ForgetJobSecrets();
    afx::AddJobSecret(L"Ger");
    afx::AddJobSecret(L"Anal");
    EXPECT_EQ(afx::MaskJobSecrets(L"Kanal 3 geöffnet, Steuergerät antwortet; Analyse, Gerd, STEUERGERÄT, Gerät, Ger, ANAL"),
              L"Kanal 3 geöffnet, Steuergerät antwortet; Analyse, Gerd, STEUERGERÄT, Gerät, ***, ****");
    afx::ForgetJobSecrets();
}
