// The job's secrets as the one writer of the log, stderr and the terminal masks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SecretSpellings.h"
#include "afx/JobSecrets.h"
#include "win32/CodePage.h"

namespace {

class JobSecretsTest : public ::testing::Test {
protected:
    void SetUp() override { afx::ForgetJobSecrets(); }
    void TearDown() override { afx::ForgetJobSecrets(); }
};

// Every spelling the generator makes of a secret, on a line of its own and amid other text,
// is masked once the secret is known, and the line keeps its length.
TEST_F(JobSecretsTest, NoSpellingOfASecretStandsInAMaskedLine) {
    for (const UnicodeSpelling& spelling : UnicodeSpellings()) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(spelling.secret);
        for (const std::wstring& line : {spelling.text, L"vorher " + spelling.text + L" nachher",
                                         L"text=\"" + spelling.text + L"\") = 1"}) {
            const std::wstring masked = afx::MaskJobSecrets(line);
            EXPECT_EQ(masked.size(), line.size()) << spelling.name;
            EXPECT_EQ(UnicodeSecretIn(masked, spelling.secret), L"") << spelling.name << ": " << win32::WideToUtf8(masked);
        }
    }
}

// What is not a spelling of a secret stays: a secret of one or two characters inside other
// words and numbers, the short runs of a longer secret, a status, the user's id.
TEST_F(JobSecretsTest, WhatSpellsNoSecretStays) {
    struct Case {
        const char* name;
        std::vector<std::wstring> secrets;
        std::wstring line;
        std::wstring masked;
    };
    const Case cases[] = {
        {"AShortKeyInsideWords", {L"OK"}, L"Antwort OKAY: ok, 0x0k", L"Antwort OKAY: ok, 0x0k"},
        {"AShortKeyAsAQuotedValue", {L"OK"}, L"text=\"ok\" key='O\u00ADK' <k> Ok </k>", L"text=\"**\" key='*\u00AD*' <k> ** </k>"},
        {"AShortKeyAsAStatus", {L"0"}, L"<status>0</status><v>0</v> Version 1.0", L"<status>0</status><v>*</v> Version 1.0"},
        {"TheShortRunsOfAPhone", {L"0711 17-0"}, L"Tel. 0711 17-0, Status 0, 17 Teile", L"Tel. **** **-*, Status 0, 17 Teile"},
        {"APhoneWithOtherSeparators", {L"0711 17-0"}, L"Tel. 0711/170", L"Tel. ****/***"},
        {"TheRunsOfAnAddress", {L"erika.muster@harvel.example"}, L"mailto:ERIKA.Muster@harvel.example", L"mailto:*****.******@******.*******"},
        {"NothingKnown", {}, L"BFE1 Quarrington", L"BFE1 Quarrington"},
    };
    for (const Case& c : cases) {
        afx::ForgetJobSecrets();
        for (const std::wstring& secret : c.secrets) afx::AddJobSecret(secret);
        EXPECT_EQ(afx::MaskJobSecrets(c.line), c.masked) << c.name;
    }
}

TEST_F(JobSecretsTest, TheUsersIdIsShownWhereverItStands) {
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobShownText(L"qu.quarrington");
    EXPECT_EQ(afx::MaskJobSecrets(L"UserID: qu.quarrington (Name: Quarrington)"), L"UserID: qu.quarrington (Name: ***********)");
    afx::ForgetJobSecrets();
    EXPECT_EQ(afx::MaskJobSecrets(L"Quarrington"), L"Quarrington");
}

// A raw write hands over bytes: UTF-16LE lines and Windows-1252 lines are masked alike, and
// neither reading breaks the other's form.
TEST_F(JobSecretsTest, RawBytesAreMaskedInBothForms) {
    afx::AddJobSecret(L"Straßer");
    const std::wstring line = L"Name: STRAẞER, straßer\r\n";
    std::string utf16;
    for (const wchar_t ch : line) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>((ch >> 8) & 0xFF);
    }
    afx::MaskJobSecretsInBytes(utf16);
    std::wstring read;
    for (std::size_t at = 0; at + 1 < utf16.size(); at += 2) {
        read += static_cast<wchar_t>(static_cast<unsigned char>(utf16[at]) | (static_cast<unsigned char>(utf16[at + 1]) << 8));
    }
    EXPECT_EQ(read, L"Name: *******, *******\r\n");

    std::string ansi = win32::WideToAnsi(L"Name: STRASSER, stra\u00DFer;");
    afx::MaskJobSecretsInBytes(ansi);
    EXPECT_EQ(ansi, "Name: ********, *******;");
}

}  // namespace
