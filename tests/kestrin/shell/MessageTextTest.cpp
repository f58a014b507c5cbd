/*
 * Tests how message texts are built: numbered %n% placeholders are filled from an argument list, a
 * leading "@" is replaced once by a thesaurus text, and catalogue rows are looked up by number.
 * Before each test the fixture writes a small thesaurus into a temporary folder and points the
 * application's thesaurus handle at it, so lookups resolve against those rows.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestThesaurus.h"
#include "kestrin/shell/CatalogueTable.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/MessageText.h"

namespace {

class MessageTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_thesaurus.ready());
        // Every format call below resolves "@" texts through this handle, so it must be set first.
        theApp.m_hThesaurus = m_thesaurus.handle();
    }

    TempDir m_dir;
    // m_dir is declared above, so it is built before the thesaurus that writes its file into it;
    // each row is a number, a tab and a text.
    TestThesaurus m_thesaurus{m_dir,
                              "50311\tBitte den Kundendienst verständigen.\n"
                              "5658\tPlease wait...\n"
                              "64367\t@12345 ist kein zweites Mal aufzulösen %1%\n"};
};

struct FormatCase {
    const wchar_t* name;
    const wchar_t* message;
    std::vector<CString> arguments;
    const wchar_t* expected;
};

TEST_F(MessageTextTest, FormatsPlaceholdersAndThesaurusTexts) {
    // Placeholders go by number: "%2% vor %1%" with {A, B} gives "B vor A", and "<%1%|%2%|%3%>"
    // with {a} gives "<a||>".
    const std::vector<FormatCase> cases = {
        {L"thesaurus text unchanged", L"@50311", {}, L"Bitte den Kundendienst verständigen."},
        {L"catalogue row 1239", nullptr, {L"5.2", L"2010-01-01"}, L"Version DORVEX: 5.2; Datum: 2010-01-01"},
        {L"numbered, not positional", L"%2% vor %1%", {L"A", L"B"}, L"B vor A"},
        {L"placeholder used twice", L"%1%-%1%", {L"x"}, L"x-x"},
        {L"too few arguments leave the rest empty", L"<%1%|%2%|%3%>", {L"a"}, L"<a||>"},
        {L"too many arguments are ignored", L"nur %1%", {L"eins", L"zwei", L"drei"}, L"nur eins"},
        {L"'@' further on is plain text", L"+1:@22399 %1%", {L"x"}, L"+1:@22399 x"},
        {L"one indirection only", L"@64367", {L"p"}, L"@12345 ist kein zweites Mal aufzulösen p"},
    };
    for (const auto& c : cases) {
        CString result;
        // A null message makes the case take its text from catalogue row 1239.
        const CString message = c.message ? CString(c.message) : CString(LoadCatalogueRow(1239));
        FormatMessageTextList(&result, message, c.arguments);
        EXPECT_EQ(result, CString(c.expected)) << c.name;
    }
}

TEST_F(MessageTextTest, VariadicFormAcceptsTextsOfEveryKind) {
    CString result;
    const CString date(L"2010-01-01");
    FormatMessageText(&result, LoadCatalogueRow(1239), L"5.2", date);
    EXPECT_EQ(result, CString(L"Version DORVEX: 5.2; Datum: 2010-01-01"));
}

TEST_F(MessageTextTest, MissingRowGivesTheEmptyText) {
    EXPECT_EQ(FindCatalogueRow(100), nullptr);
    // A missing row yields an empty string, not null.
    EXPECT_STREQ(LoadCatalogueRow(100), L"");
    EXPECT_STREQ(LoadCatalogueRow(1240), L"Die DORVEX-Version konnte nicht ermittelt werden.");
}

TEST_F(MessageTextTest, CatalogueTextTransformsThesaurusRows) {
    EXPECT_STREQ(theApp.LoadCatalogueText(theApp.m_szCatalogueText, 1202), L"Please wait...");
    EXPECT_STREQ(theApp.LoadCatalogueText(theApp.m_szCatalogueText, 1445),
                 L"Der LogFileName konnte nicht ermittelt werden.");
    EXPECT_STREQ(theApp.LoadCatalogueText(theApp.m_szCatalogueText, 100), L"");
}

}  // namespace
