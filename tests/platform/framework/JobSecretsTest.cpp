// The job's secrets as the one writer of the log, stderr and the terminal masks them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "RepeatedSyllables.h"
#include "SecretSpellings.h"
#include "UnshownCharacters.h"
#include "afx/JobSecrets.h"
#include "afx/ShownTexts.h"
#include "afx/WrittenMasking.h"
#include "afx/WrittenSpans.h"
#include "win32/CodePage.h"
#include "win32/Stop.h"

namespace {

class JobSecretsTest : public ::testing::Test {
protected:
    void SetUp() override { afx::ForgetJobSecrets(); }
    void TearDown() override { afx::ForgetJobSecrets(); }
};

// Every spelling the generator makes of a secret, on a line of its own and amid other text,
// is masked once the secret is known, exactly where the model reads one, and the line keeps
// its length.
TEST_F(JobSecretsTest, NoSpellingOfASecretStandsInAMaskedLine) {
    std::vector<UnicodeSpelling> spellings = UnicodeSpellings();
    for (UnicodeSpelling& written : WrittenSpellings()) spellings.push_back(std::move(written));
    for (const UnicodeSpelling& spelling : spellings) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(spelling.secret);
        for (const std::wstring& line : {spelling.text, L"vorher " + spelling.text + L" nachher",
                                         L"text=\"" + spelling.text + L"\") = 1"}) {
            ASSERT_NE(UnicodeSecretIn(line, spelling.secret), L"") << spelling.name;
            const std::wstring masked = afx::MaskJobSecrets(line);
            EXPECT_EQ(masked.size(), line.size()) << spelling.name;
            EXPECT_EQ(UnicodeSecretIn(masked, spelling.secret), L"") << spelling.name << ": " << win32::WideToUtf8(masked);
            EXPECT_EQ(masked, secret_spelling::Masked(line, {spelling.secret})) << spelling.name;
        }
    }
}

// A part of a secret of several runs is no spelling of it: the line that holds it stays as it
// is, and beside a whole spelling only the spelling is masked.
TEST_F(JobSecretsTest, APartOfASecretStaysBesideItsWholeSpelling) {
    std::vector<UnicodeSpelling> parts = UnicodeParts();
    for (UnicodeSpelling& written : UnicodeParts(WrittenSecrets())) parts.push_back(std::move(written));
    for (const UnicodeSpelling& part : parts) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(part.secret);
        const std::wstring line = L"Teil " + part.text + L" (" + part.text + L"), ";
        EXPECT_EQ(UnicodeSecretIn(line, part.secret), L"") << part.name;
        EXPECT_EQ(afx::MaskJobSecrets(line), line) << part.name;
        const std::wstring both = line + part.secret + L"; " + part.text;
        const std::wstring masked = afx::MaskJobSecrets(both);
        EXPECT_EQ(masked, secret_spelling::Masked(both, {part.secret})) << part.name;
        EXPECT_EQ(masked.substr(0, line.size()), line) << part.name;
    }
}

// The lines of a job with the demo back-end's user and a key: numbers, times, return codes,
// baud rates, report names and words that hold a run of a secret, but not the whole of one,
// stay as they are; the whole spellings beside them are masked.
TEST_F(JobSecretsTest, OrdinaryLinesOfAJobStay) {
    for (const wchar_t* secret : {L"3A7F", L"Mustermann", L"Erika", L"+49 711 0000", L"+49 711 0001", L"erika@werkstatt.example"}) {
        afx::AddJobSecret(secret);
    }
    const std::pair<std::wstring, std::wstring> lines[] = {
        {L"083527:SetComParameter:CCGetComParameter vorher 'CP_BAUDRATE' -> 500000", L""},
        {L"083527:DoJob():Rückgabewert: <DSP_TYPE_DUMP> 06000000", L""},
        {L"Der Auftrag endet mit 020000045.", L""},
        {L"Wartezeit 100000 ms, 7111000 Bytes, 0000711", L""},
        {L"FennikHarvel: report /tmp/d55/Kestrin/Outbox/RueckDoku-20261214-083402-3230-000001.xml", L""},
        {L"--- Datei #FXQW66660123456789#E0014464502#DMCM21T#V001#T4711.pro", L""},
        {L"Vorwahl +49 711, Durchwahl 0000 oder 0001", L""},
        {L"Die Werkstatt: example.org, Mustermanns, FIN WDB96340313012345, Mustermann.", L"Die Werkstatt: example.org, Mustermanns, FIN WDB96340313012345, **********."},
        {L"CodeString: 3A 7F 00", L"CodeString: 3A 7F 00"},
        {L"Schlüssel 3a7f, Tel. +49 711 0000, Fax 497110001", L"Schlüssel ****, Tel. +** *** ****, Fax *********"},
        {L"mailto:Erika@Werkstatt.Example, ERIKA [@] WERKSTATT · EXAMPLE, erika at werkstatt dot example",
         L"mailto:*****@*********.*******, ***** [@] ********* · *******, ***** at werkstatt dot example"},
        {L"Tel. 49-711-0001/0000", L"Tel. **-***-****/0000"},
        {L"Rückruf 711-0000", L"Rückruf ***-****"},
    };
    for (const auto& [line, masked] : lines) {
        EXPECT_EQ(afx::MaskJobSecrets(line), masked.empty() ? line : masked) << win32::WideToUtf8(line);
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
        // An element's text on lines of its own, its line ends shown as the log shows them, is still its whole text.
        {"AShortKeyOnALineOfItsOwn", {L"OK"}, L"<k>\u00B6  Ok\u00B6</k> <k>\r\n  Ok\r\n</k>", L"<k>\u00B6  **\u00B6</k> <k>\r\n  **\r\n</k>"},
        {"AShortKeyAsAStatus", {L"0"}, L"<status>0</status><v>0</v> Version 1.0", L"<status>0</status><v>*</v> Version 1.0"},
        {"TheShortRunsOfAPhone", {L"0711 17-0"}, L"Tel. 0711 17-0, Status 0, 17 Teile", L"Tel. **** **-*, Status 0, 17 Teile"},
        {"APhoneWithOtherSeparators", {L"0711 17-0"}, L"Tel. 0711/170", L"Tel. ****/***"},
        {"AnAddress", {L"erika.muster@harvel.example"}, L"mailto:ERIKA.Muster@harvel.example", L"mailto:*****.******@******.*******"},
        {"AnAddressWithOtherSeparators", {L"erika.muster@harvel.example"}, L"erika muster (@) harvel/example; harvel.example",
         L"***** ****** (@) ******/*******; harvel.example"},
        {"AShortSecretOfTwoRuns", {L"1-2"}, L"<m>1 2</m> <m>12</m> a=\"1/2\" b='-1-2' 1-2", L"<m>* *</m> <m>**</m> a=\"*/*\" b='-1-2' 1-2"},
        {"NothingKnown", {}, L"BFE1 Quarrington", L"BFE1 Quarrington"},
    };
    for (const Case& c : cases) {
        afx::ForgetJobSecrets();
        for (const std::wstring& secret : c.secrets) afx::AddJobSecret(secret);
        EXPECT_EQ(afx::MaskJobSecrets(c.line), c.masked) << c.name;
    }
}

// A letter reads as itself however it is written: composed or with its accent apart (the accent
// read through, as a format character), full-width, as a ligature, the Turkish i with and without
// its dot in either case; so do characters that no viewer draws inside a run (the combining grapheme joiner, a variation selector, a Hangul
// filler, a tag). Each is masked wherever the secret is, and the line keeps its length.
TEST_F(JobSecretsTest, EveryWritingOfALetterIsMasked) {
    struct Case {
        const char* name;
        std::wstring secret;
        std::wstring line;
        std::wstring masked;
    };
    const Case cases[] = {
        {"AccentApartInTheLine", L"Jos\u00E9", L"Jose\u0301, JOSE\u0301 x", L"*****, ***** x"},
        {"AccentApartInTheSecret", L"Rene\u0301e", L"Ren\u00E9e RENÉE", L"***** *****"},
        {"FullWidth", L"BFE1", L"key \uFF22\uFF26\uFF25\uFF11 \uFF42\uFF46\uFF45\uFF11", L"key **** ****"},
        {"FullWidthInTheSecret", L"\uFF22FE1", L"text=\"bfe1\"", L"text=\"****\""},
        {"ALigature", L"Finnja", L"\uFB01nnja FINNJA", L"***** ******"},
        {"DotlessIInUpperCase", L"I\u015F\u0131k", L"IŞIK, işık, Işık", L"****, ****, ****"},
        {"DottedIInUpperCase", L"\u0130lkay", L"ilkay ILKAY \u0130LKAY I\u0307lkay", L"***** ***** ***** ******"},
        {"InvisibleCharactersInARun", L"BFE1",
         L"B\u034FFE1 B\uFE0FFE1 B\u3164FE1 B\U000E0041FE1 B\u180EFE1 B\u2061FE1",
         L"*\u034F*** *\uFE0F*** *\u3164*** *\U000E0041*** *\u180E*** *\u2061***"},
        {"PercentSignsAreNoFormat", L"%s%n%1", L"Name %s%n%1 %s%n%2", L"Name %*%*%* %s%n%2"},
    };
    for (const Case& c : cases) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(c.secret);
        const std::wstring masked = afx::MaskJobSecrets(c.line);
        EXPECT_EQ(masked, c.masked) << c.name << ": " << win32::WideToUtf8(masked);
        EXPECT_EQ(masked.size(), c.line.size()) << c.name;
    }
}

struct MaskCase {
    const char* name;
    std::vector<std::wstring> secrets;
    std::wstring line;
    std::wstring masked;
};

void ExpectMasked(const MaskCase& c) {
    afx::ForgetJobSecrets();
    for (const std::wstring& secret : c.secrets) afx::AddJobSecret(secret);
    const std::wstring masked = afx::MaskJobSecrets(c.line);
    EXPECT_EQ(masked, c.masked) << c.name << ": " << win32::WideToUtf8(masked);
    EXPECT_EQ(masked.size(), c.line.size()) << c.name;
}

// Names of one or two characters in scripts written without spaces between words are masked
// wherever they stand; in the spaced scripts such a secret is masked only as a whole value.
TEST_F(JobSecretsTest, AShortSecretOfAnUnspacedScriptIsMaskedWhereverItStands) {
    const MaskCase cases[] = {
        {"OneHanCharacter", {L"王"}, L"用户王先生，王。", L"用户*先生，*。"},
        {"TwoHanCharacters", {L"小明"}, L"我叫小明。小明的车 小 明", L"我叫**。**的车 小 明"},
        {"Hangul", {L"민"}, L"김민수 민", L"김*수 *"},
        {"Kana", {L"はな"}, L"やまだはなこ ハナ", L"やまだ**こ ハナ"},
        {"HalfWidthKatakana", {L"ハナ"}, L"ﾔﾏﾀﾞﾊﾅｺ", L"ﾔﾏﾀﾞ**ｺ"},
        {"Thai", {L"นก"}, L"คุณนกน้อย", L"คุณ**น้อย"},
        {"LatinStaysWholeOnly", {L"Al"}, L"Also Al, text=\"AL\"", L"Also Al, text=\"**\""},
        {"DigitsStayWholeOnly", {L"12"}, L"3124 12 <n>12</n>", L"3124 12 <n>**</n>"},
    };
    for (const MaskCase& c : cases) ExpectMasked(c);
}

// The spellings people write: a German name with its umlauts spelt out and back, a Polish or a
// Cyrillic one in ASCII letters, letters underlined or struck through, a phone number grouped
// otherwise or with its country code and trunk zero; words written for separators spell nothing.
TEST_F(JobSecretsTest, TheSpellingsPeopleWriteAreMasked) {
    const MaskCase cases[] = {
        {"UmlautsSpeltOut", {L"Jörg Müller"}, L"Joerg Mueller, JOERG MUELLER; Jorg Muller, JÖRG MÜLLER",
         L"***** *******, ***** *******; **** ******, **** ******"},
        {"UmlautsOfTheText", {L"Mueller"}, L"Müller, MÜLLER, Mu\u0308ller, Mueller", L"******, ******, *******, *******"},
        {"PolishWithoutMarks", {L"Łęczycka"}, L"Leczycka, LECZYCKA, łęczycka", L"********, ********, ********"},
        {"CyrillicInLatinLetters", {L"Иванов"}, L"Ivanov, IVANOV, иванов", L"******, ******, ******"},
        {"UnderlinedAndStruck", {L"Jörg"}, L"J\u0332ö\u0332r\u0332g\u0332 J\u0336o\u0336e\u0336r\u0336g\u0336",
         L"******** **********"},
        {"APhoneRegrouped", {L"0711 4471-60"}, L"Tel. 0711 44 71 60, 07114471-60, 0711/447160",
         L"Tel. **** ** ** **, ********-**, ****/******"},
        {"APhoneWithCountryCodeAndTrunkZero", {L"+43 662 908-4417"},
         L"+43 (0)662 908-4417; 0043 662 9084417; 0662 908 44 17; 436629084417",
         L"+** (*)*** ***-****; **** *** *******; **** *** ** **; ************"},
        {"TheNationalNumberAloneOrBehindACountryCode", {L"0711 4471-60"}, L"711 447160; +49 711 4471-60; 0049 (0)711/447160",
         L"*** ******; +49 *** ****-**; 0049 (*)***/******"},
        {"TheNationalNumberWithoutCountryCodeOrTrunkZero", {L"+48 12 634 55 90"}, L"Tel. 12-634-55-90, 126345590",
         L"Tel. **-***-**-**, *********"},
        {"TheNationalNumberInOtherNotations", {L"+48 12 634 55 90"}, L"12.634.55.90 (12) 634 55 90 012 634 55 90 +48(0)12-634-55-90",
         L"**.***.**.** (**) *** ** ** *** *** ** ** +**(*)**-***-**-**"},
        {"ANorthAmericanNumber", {L"+1 (555) 123-4567"}, L"555.123.4567, 1-555-123-4567", L"***.***.****, *-***-***-****"},
        {"AnotherNumberStays", {L"+43 662 908-4417"}, L"662 908 4418, 0662 908 4418", L"662 908 4418, 0662 908 4418"},
        {"APhoneWithAnExtensionWord", {L"+49 821 5566 Durchwahl 301"},
         L"+49 821 5566 Durchwahl 301; +49 821 5566-301; 0821 5566301; 08215566 301; Zentrale 0821 5566-0",
         L"+** *** **** ********* ***; +** *** ****-***; **** *******; ******** ***; Zentrale 0821 5566-0"},
        {"APhoneWithAnExtensionAbbreviated", {L"0711 4471 ext. 60"}, L"0711 4471-60, 711 447160, ext. 60", L"**** ****-**, *** ******, ext. 60"},
        {"APhoneWithAnExtensionWordInEachForm", {L"+49 821 5566 Durchwahl 301"},
         L"0821 5566 Durchwahl 301; 0049 821/5566 durchwahl 301; 821 5566 DURCHWAHL 301; 0821 5566 Durchwahl 302",
         L"**** **** ********* ***; **** ***/**** ********* ***; *** **** ********* ***; 0821 5566 Durchwahl 302"},
        // The extension behind another word than the secret's, or behind a word where the
        // secret has none, is the same line: its number and extension digits are masked, the
        // word, which is no secret's, stays.
        {"APhoneWithAnotherExtensionWord", {L"+49 821 5566-301", L"+49 711 4471 Durchwahl 60"},
         L"0821 5566 Durchwahl 301; +49 821 5566 ext. 301; 0711 4471 ext. 60; 0711/4471 App. 60; 0711 4471 ext. 61",
         L"**** **** Durchwahl ***; +** *** **** ext. ***; **** **** ext. **; ****/**** App. **; 0711 4471 ext. 61"},
        // ... in each form of the number (a trunk zero written in parentheses), behind a word of
        // any script, separators around it or none; a longer extension is read whole.
        {"AnExtensionBehindAnyWordInEachForm", {L"+49 (0)821 5566-301", L"0711 4471 App. 60123"},
         L"+49 (0)821 5566 Nebenstelle 301; 0049 821 5566 ext.301; 821/5566 Durchw. 301; 0821 5566 доб. 301; 0821 5566分机301; "
         L"08215566x301; 0711 4471 Durchwahl 60123; +49 711 4471 ext. 60123; 0711 4471 ext. 6012",
         L"+** (*)*** **** Nebenstelle ***; **** *** **** ext.***; ***/**** Durchw. ***; **** **** доб. ***; **** ****分机***; "
         L"********x***; **** **** Durchwahl *****; +49 *** **** ext. *****; 0711 4471 ext. 6012"},
        // One word of letters and nothing else stands between: a word with a digit in it, two
        // words, or the extension written apart is another line and stays.
        {"AnExtensionBehindMoreThanAWordStays", {L"+49 821 5566-301"},
         L"0821 5566 ext2 301; 0821 5566 e2xt 301; 0821 5566 Durchwahl Nr. 301; 0821 5566 ext. 30 1",
         L"0821 5566 ext2 301; 0821 5566 e2xt 301; 0821 5566 Durchwahl Nr. 301; 0821 5566 ext. 30 1"},
        // Blanks, a dot or a colon stand around the word: behind a comma, a bracket or a slash the
        // number's phrase has ended, and the digits behind the next word are another value's.
        {"AWordBehindTheNumbersPhraseIsNoExtensionWord", {L"0711 17-0", L"+49 821 5566-301"},
         L"0711 17, Status 0; (0711 17) Fehler 0; 0821 5566 / Auftrag 301; 0821 5566 ext.: 301",
         L"0711 17, Status 0; (0711 17) Fehler 0; 0821 5566 / Auftrag 301; **** **** ext.: ***"},
        // A phone number given with a note in brackets is still a phone number: each of its forms is masked.
        {"APhoneWithANoteInBrackets", {L"+49 821 5566-0 (Zentrale)", L"+49 171 5566778 (mobil)"},
         L"Tel. 0821 5566-0, 08215566-0; Handy 0171 5566778, 171/5566778",
         L"Tel. **** ****-*, ********-*; Handy **** *******, ***/*******"},
        // ... and so is one named by a word before it or with its extension behind a number sign.
        {"APhoneNamedByAWordOrWithAnExtensionBehindANumberSign", {L"Tel. +49 821 5566", L"+1 555 123 4567 #301"},
         L"Rückruf 0821 5566; Tel. 555 123 4567, 1-555-123-4567", L"Rückruf **** ****; Tel. *** *** ****, *-***-***-****"},
        // A second number behind its own label ("Fax", "Mobil:", "携帯") is a number of the value, not the first one's extension: alone it is masked.
        {"ASecondNumberBehindItsLabel", {L"Tel. 0821 5566 Fax 08215567", L"Tel: 0711 4471 Mobil: 0171998877", L"電話 03-1234-5678 携帯 09012345678"},
         L"Fax 08215567, 0821 5567; Handy 0171998877, 0171 998877; 携帯 090-1234-5678",
         L"Fax ********, **** ****; Handy **********, **** ******; 携帯 ***-****-****"},
        // A note's date or hours ("bis 31.12.2026", "Mo-Fr 8.00-17.00") are no phone number: the log's dates and times stay.
        {"ANotesDigitsAreNoNumber", {L"+49 821 5566-0 (Mo-Fr 8.00-17.00)", L"0821 5567 (bis 31.12.2026)"},
         L"31.12.2026 geöffnet 8.00-17.00; 0821 5566-0, 0821 5567", L"31.12.2026 geöffnet 8.00-17.00; **** ****-*, **** ****"},
        // A label written against the number ("TEL03-...", "電話06-...") is a label still: the number alone is masked in each form.
        {"ALabelWrittenAgainstTheNumber", {L"TEL03-1234-5678", L"電話06-6543-2109"}, L"03-1234-5678, 0312345678; 06 6543 2109",
         L"**-****-****, **********; ** **** ****"},
        // Two national numbers set apart by a slash or a dash between blanks (office and mobile) are two numbers: each alone is masked.
        {"TwoNationalNumbersApartByASlash", {L"0821 5566 / 0171 998877"}, L"0171 998877; 0821 5566", L"**** ******; **** ****"},
        {"TwoNationalNumbersApartByADash", {L"0621 3344 - 0160 776655"}, L"0160 776655; 0621 3344", L"**** ******; **** ****"},
        // A line end is a blank: an extension word on the number's next line, or the digits on the word's, is behind one word.
        {"AnExtensionBehindALineEnd", {L"+49 711 4471-60"}, L"Tel. 0711 4471\nApp. 60; 0711 4471 ext.\r\n60",
         L"Tel. **** ****\nApp. **; **** **** ext.\r\n**"},
        // A value of two phone numbers (office and mobile) is each of them: either alone is masked in each of its forms.
        {"AValueOfTwoPhoneNumbers", {L"+49 821 5566 / +49 171 223344", L"0711 4471 oder 0171 998877"},
         L"Büro 0821 5566, mobil 0171 223344; 0711/4471, 171 998877", L"Büro **** ****, mobil **** ******; ****/****, *** ******"},
        // A byte of a dump the job writes in hex ("AB", "FE") is no word: the bytes behind it are no extension.
        {"AHexByteOfADumpIsNoExtensionWord", {L"+49 30 1234-56"}, L"083527:Antwort: 62 F1 90 03 01 23 4A B5 6F E5 6C 30 12 34 AB 56 00",
         L"083527:Antwort: 62 F1 90 03 01 23 4A B5 6F E5 6C 30 12 34 AB 56 00"},
        // The extension of no secret stays behind a secret's number, also where another secret
        // is that number with an extension, whichever of them joined the set first.
        {"AnExtensionOfNoSecretStays", {L"+49 821 5566"}, L"0821 5566 ext. 301", L"**** **** ext. 301"},
        {"TheNumberAloneAndWithAnExtension", {L"+49 821 5566", L"+49 821 5566-301"}, L"0821 5566 ext. 301; 0821 5566 ext. 302",
         L"**** **** ext. ***; **** **** ext. 302"},
        {"TheNumberWithAnExtensionAndAlone", {L"+49 821 5566-301", L"+49 821 5566"}, L"0821 5566 ext. 301; 0821 5566 ext. 302",
         L"**** **** ext. ***; **** **** ext. 302"},
        {"APhoneWithAnExtensionAbbreviatedInEachForm", {L"0711 4471 ext. 60"}, L"+49 711 4471 ext. 60, 711 4471 Ext 60, 0711 4471 ext. 61",
         L"+49 *** **** ***. **, *** **** *** **, 0711 4471 ext. 61"},
        // A number grouped by other blanks or a dash, its extension set off by a comma, or written in full-width, is a phone number in each of its forms.
        {"APhoneGroupedByADash", {L"+49 711 4471\u201360"}, L"0711 447160, 711 4471-60", L"**** ******, *** ****-**"},
        {"APhoneGroupedByNarrowSpaces", {L"+49\u202F711\u202F4471\u202F60"}, L"0711 447160, 711 4471-60", L"**** ******, *** ****-**"},
        {"APhoneGroupedByThinSpaces", {L"0711\u20094471\u200960"}, L"711 447160, +49 711 4471-60", L"*** ******, +49 *** ****-**"},
        {"AnExtensionBehindAComma", {L"0711 4471, Durchwahl 60"}, L"0711 4471-60, 711 447160", L"**** ****-**, *** ******"},
        {"AnExtensionBehindADash", {L"0711 4471 \u2013 Durchwahl 60"}, L"0711 4471-60, 711 447160", L"**** ****-**, *** ******"},
        {"AFullWidthPhone", {L"\uFF0B\uFF14\uFF19 \uFF17\uFF11\uFF11 \uFF14\uFF14\uFF17\uFF11\uFF0D\uFF16\uFF10"},
         L"0711 447160, 711 4471-60", L"**** ******, *** ****-**"},
        // An extension written in a note in brackets ("(Durchwahl 301)", "（内線123）") is the number's extension: its digits behind the number are masked.
        {"AnExtensionInBrackets", {L"+49 821 5566 (Durchwahl 301)", L"03-1234-5678（内線123）"}, L"0821 5566-301; 0821 5566 ext. 301; 0312345678-123",
         L"**** ****-***; **** **** ext. ***; **********-***"},
        // A number behind a label is a number whatever digit it begins with (a Chinese mobile, a North American number): each of its forms is masked.
        {"ALabelledNumberOfAnyCountry", {L"手机：138 0013 8000", L"Tel: 555-123-4567"}, L"13800138000; 138-0013-8000; 555 123 4567; 5551234567",
         L"***********; ***-****-****; *** *** ****; **********"},
        // A "0" behind a dash between blanks that ends the value is the exchange's extension ("0821 / 5566 - 0"), no second number: each form of the whole number is masked.
        {"ASpacedDashBeforeTheExchangesZero", {L"+49 (0) 821 / 5566 - 0", L"0711 / 4471 - 0"}, L"0821 5566-0; 0821 55660; +49 711 4471-0; 711 44710",
         L"**** ****-*; **** *****; +49 *** ****-*; *** *****"},
        // A phone value named by more letters than its number has digits (a dealer's name, a label, an extension word, a contact) is a phone number still: each of its forms is masked.
        {"APhoneValueOfMoreLettersThanDigits",
         {L"Zentrale Stuttgart 0711 4471", L"Werkstatt Müller GmbH, Tel. 0711 4472", L"Tel. 0711 4473 Durchwahl 60", L"+49 30 1234 Nebenstelle 56",
          L"0711 4474-60 Herr Müller", L"Tel.: 0711/4475-0, Durchwahl: -60"},
         L"0711 4471; +49 711 4472; 0711 4473-60; 030 1234-56; 711 447460; 0711 4475-0",
         L"**** ****; +49 *** ****; **** ****-**; *** ****-**; *** ******; **** ****-*"},
        // A minus sign that a typesetter put for the hyphen groups a number as a dash does, in the secret and on the line: the number and its extension are masked in each form.
        {"AMinusSignForTheHyphen", {L"+49 711 4471-60", L"+49 711 4472\u221260"}, L"0711 4471\u221260; 0711 4472-60",
         L"**** ****\u2212**; **** ****-**"},
        {"WordsForSeparators", {L"a.b@c.example"}, L"a b (at) c dot example; a b (@) c/example",
         L"a b (at) c dot example; * * (@) */*******"},
    };
    for (const MaskCase& c : cases) ExpectMasked(c);
}

// Names of many scripts in the spellings their bearers and others write them: with and without
// their marks, in either case, in ASCII letters, full-width, and a short name of a script
// without word spaces amid Latin text.
TEST_F(JobSecretsTest, NamesOfManyScriptsInTheirEverydaySpellings) {
    const MaskCase cases[] = {
        // A user name with a number in it is a name, no phone number: its umlauts spelt out are masked, and its number alone, no form of it, stays.
        {"ANameWithANumberIsNoPhone", {L"Jörg.Müller-20481"}, L"Joerg.Mueller-20481; Auftrag 20481", L"*****.*******-*****; Auftrag 20481"},
        // A name whose number begins with a zero is a name still: its number alone, or without that zero, is no secret's and stays.
        {"ANameWithANumberFromAZeroIsNoPhone", {L"j.meier012345", L"Kfz-Meier_07112"}, L"Auftrag 12345, Auftrag 012345, PLZ 07112",
         L"Auftrag 12345, Auftrag 012345, PLZ 07112"},
        // ... and so does one of another script: its transliterations ICU ships are masked.
        {"ANameOfAnotherScriptWithANumberIsNoPhone", {L"Ελένη-20481", L"Игорь Ковальчук 30572", L"王小明 41963"},
         L"Eleni-20481; Igor Kovalchuk 30572; Wang Xiaoming 41963",
         L"*****-*****; **** ********* *****; **** ******** *****"},
        {"GermanSharpS", {L"Straße"}, L"STRASSE Strasse STRAẞE", L"******* ******* ******"},
        {"GermanSharpSSpeltOut", {L"STRASSE"}, L"Straße strasse", L"****** *******"},
        {"GermanUmlautsBothWays", {L"Jürgen Schön"}, L"Juergen Schoen; JURGEN SCHON; Jürgen Schoen",
         L"******* ******; ****** *****; ****** ******"},
        {"Polish", {L"Zdzisław Łęczycka-Wójcik"}, L"Zdzislaw Leczycka-Wojcik, ZDZISŁAW ŁĘCZYCKA WÓJCIK",
         L"******** ********-******, ******** ******** ******"},
        {"Czech", {L"Dvořák"}, L"Dvorak DVOŘÁK dvořák", L"****** ****** ******"},
        {"TurkishDottedAndDotless", {L"İlkay Işık"}, L"ilkay isik, ILKAY IŞIK, Ilkay Isik", L"***** ****, ***** ****, ***** ****"},
        {"GreekFinalSigma", {L"Νίκος"}, L"ΝΙΚΟΣ νικοσ Nikos", L"***** ***** *****"},
        {"Cyrillic", {L"Борис Сергеев"}, L"БОРИС СЕРГЕЕВ, Boris Sergeev", L"***** *******, ***** *******"},
        {"VietnameseStackedMarks", {L"Nguyễn Thị Ánh"}, L"Nguyen Thi Anh, NGUYỄN THỊ ÁNH, Nguye\u0302\u0303n Thi Anh",
         L"****** *** ***, ****** *** ***, ******** *** ***"},
        {"FullWidth", {L"Müller"}, L"ＭＵＥＬＬＥＲ ＭÜＬＬＥＲ", L"******* ******"},
        {"HanAmidLatin", {L"王"}, L"Herr王 sagt: 王", L"Herr* sagt: *"},
        {"HangulAmidLatin", {L"민수"}, L"Kim민수, 민수.", L"Kim**, **."},
        {"ThaiAmidLatin", {L"ชัย"}, L"Khun ชัย!", L"Khun ***!"},
        // Half-width katakana write a voicing mark as a character of its own: the name reads as its full-width syllables.
        {"HalfWidthKanaWithVoicingMarks", {L"ゴトウ ダイスケ"}, L"ｺﾞﾄｳ ﾀﾞｲｽｹ", L"**** *****"},
        // The voicing marks written as characters of their own (゛ ゜, compatibility forms of the combining ones) voice the kana before.
        {"KanaWithSpacingVoicingMarks", {L"ユウギ", L"パク"}, L"ユウキ゛, ユウキ\u309B, ハ゜ク", L"****, ****, ***"},
        {"FullWidthKanaOfAHalfWidthName", {L"ｺﾞﾄｳ ﾀﾞｲｽｹ"}, L"ゴトウ ダイスケ", L"*** ****"},
        // Hangul written decomposed (as a Mac writes a file's name) is the same name as its syllables.
        {"HangulDecomposed", {L"박지훈"}, L"\u1107\u1161\u11A8\u110C\u1175\u1112\u116E\u11AB", L"********"},
        {"HangulComposedOfADecomposedName", {L"\u1107\u1161\u11A8\u110C\u1175\u1112\u116E\u11AB"}, L"박지훈", L"***"},
        // A syllable written in several characters (a voicing mark apart, Hangul decomposed) is one syllable: a secret that
        // is its first part (Yuuki, Jisu, Lee) leaves another name (Yuugi, Jisuk) and a longer syllable (In) whole.
        {"AVoicedKanaWrittenApartIsAnotherSyllable", {L"ユウキ"}, L"ﾕｳｷﾞ, ユウキ\u3099, ユウキ\u309B; ユウキ", L"ﾕｳｷﾞ, ユウキ\u3099, ユウキ\u309B; ***"},
        {"ADecomposedHangulSyllableIsAnotherSyllable", {L"지수", L"이"},
         L"\u110C\u1175\u1109\u116E\u11A8 \u110B\u1175\u11AB\u1109\u116E 지수",
         L"\u110C\u1175\u1109\u116E\u11A8 \u110B\u1175\u11AB\u1109\u116E **"},
        {"FullWidthDigitsOfAPhone", {L"0711 4471-60"}, L"０７１１ ４４ ７１ ６０", L"**** ** ** **"},
    };
    for (const MaskCase& c : cases) ExpectMasked(c);
}

// The names of other scripts as words: in the Latin letters their whole name is written in, and
// in their own script without the marks written over or between their letters.
TEST_F(JobSecretsTest, NamesAreReadAsWords) {
    const MaskCase cases[] = {
        {"GreekAsAWord", {L"Παπαδόπουλος"}, L"Papadopoulos, PAPADOPOULOS, papadopoylos", L"************, ************, ************"},
        {"GreekModernAndScholarly", {L"Χατζηδάκης"}, L"Chatzidakis / Chatzedakes", L"*********** / ***********"},
        {"RussianAsUsual", {L"Щукин"}, L"Shchukin, Sukin", L"********, *****"},
        // A BGN transliteration writes a letter as given (й, ї) otherwise than its parts: both are spellings.
        {"RussianBgnOfTheShortI", {L"Сергей Николаев"}, L"Sergey Nikolayev", L"****** *********"},
        {"RussianBgnOfAShortIFirst", {L"Йосиф"}, L"Yosif", L"*****"},
        {"UkrainianBgnOfYi", {L"Олена Андріївна"}, L"Olena Andriyivna", L"***** **********"},
        {"BelarusianBgnOfTheShortI", {L"Сяргей"}, L"Syarhyey", L"********"},
        {"MongolianBgnOfTheShortI", {L"Цахиагийн Элбэгдорж"}, L"Tsahiagiyn Elbegdorj", L"********** *********"},
        {"RussianAsAnyLatinWritesIt", {L"Игорь Ковальчук"}, L"Igorʹ Kovalʹčuk, Igorʹ Kovalʹchuk", L"****ʹ *****ʹ***, ****ʹ *****ʹ****"},
        {"HanInPinyin", {L"王小明"}, L"Wang Xiaoming, WangXiaoming, wang-xiao-ming, Wang Xiao", L"**** ********, ************, ****-****-****, Wang Xiao"},
        {"HebrewWithoutItsPoints", {L"לֵוִי"}, L"לוי, לֵוִי", L"***, *****"},
        {"HebrewPointsOfTheText", {L"לוי"}, L"שם: לֵוִי", L"שם: *****"},
        {"ArabicStretched", {L"محمد"}, L"محـــمد", L"*******"},
        {"ArabicStretchedInTheSecret", {L"محـمد"}, L"محمد mhmd", L"**** ****"},
        {"DevanagariVowelSigns", {L"तनुजा"}, L"तनुजा Tanuja तनजा", L"***** ****** ****"},
        {"ThaiMarks", {L"วิชัย"}, L"คุณวิชัย wichay", L"คุณ***** ******"},
        // The romanizations of each script's own people, made for a name of that script alone.
        {"GreekDigraphsAtTheStart", {L"Ντίνος Μπακογιάννης"}, L"Dinos Bakoyiannis, Ntinos Mpakogiannes", L"***** ***********, ****** ************"},
        {"GreekFinalSigmaAndAccents", {L"ΓΙΏΡΓΟΣ Κωνσταντίνου"}, L"Giorgos Konstantinou", L"******* ************"},
        {"Ukrainian", {L"Микола Григорій Ганна"}, L"Mykola Hryhoriy Hanna", L"****** ******** *****"},
        {"Belarusian", {L"Аляксандр Лукашэнка"}, L"Alyaksandr Lukashenka", L"********** **********"},
        {"Serbian", {L"Ђорђевић Љубица Његош"}, L"Dordevic Ljubica Njegos; Dordevic", L"******** ******* ******; Dordevic"},
        {"Macedonian", {L"Ѓорѓиев"}, L"Gorgiev", L"*******"},
        {"AHanSurnameAsASurname", {L"单田芳"}, L"Shan Tianfang, dan tian fang", L"**** ********, *** **** ****"},
        {"HangulBySyllables", {L"박지훈"}, L"Pak Chi-hun, bagjihun, Bag Ji-hun", L"*** ***-***, ********, *** **-***"},
        {"KanaAsItIsSaid", {L"さとう ゆうき"}, L"satou yuuki, Sato", L"***** *****, Sato"},
        {"Devanagari", {L"राजेश शर्मा"}, L"Rajesa Sarma, Chandra", L"****** *****, Chandra"},
        {"HebrewPointsAndMaqaf", {L"בֶּן־גּוּרְיוֹן"}, L"בן-גוריון בןגוריון", L"**-****** ********"},
        // A name of two scripts at once: each word in its own script's usual romanization.
        {"GreekAndCyrillic", {L"Ντίνος Щукин"}, L"Dinos Shchukin, Ntinos Shchukin, DINOS SHCHUKIN", L"***** ********, ****** ********, ***** ********"},
        {"CyrillicAndGreek", {L"Микола Χατζηδάκης"}, L"Mykola Chatzidakis", L"****** ***********"},
        {"LatinAndCyrillic", {L"Jörg Щукин"}, L"Jorg Shchukin, Jörg Shchukin", L"**** ********, **** ********"},
        {"HanAndLatin", {L"王 Anna"}, L"Wang Anna, WangAnna", L"**** ****, ********"},
        {"LatinAndHanAfterACompanyMark", {L"Sony ㈱東京"}, L"Sony (zhu) dong jing", L"**** (***) **** ****"},
        {"KanaAndHanAfterACompanyMark", {L"ソニー㈱東京"}, L"soni (zhu) dong jing", L"**** (***) **** ****"},
        {"CyrillicAndHanAfterAnEra", {L"Иван ㍻王"}, L"Ivan ping cheng wang", L"**** **** ***** ****"},
        {"SerbianAndGreekWithMarks", {L"Ђорђевић ΓΙΏΡΓΟΣ"}, L"Dordevic Giorgos", L"******** *******"},
        {"HangulAndLatin", {L"박지훈 Peter"}, L"Pak Chi-hun Peter", L"*** ***-*** *****"},
        {"DevanagariAndLatin", {L"राजेश Maria"}, L"Rajesa Maria", L"****** *****"},
        {"ArabicStretchedAndLatin", {L"محـــمد Ali"}, L"mhmd Ali", L"**** ***"},
        {"HebrewPointedAndCyrillic", {L"לֵוִי Щукин"}, L"Lewi Shchukin", L"**** ********"},
        // ... with a stretch, a no-break space, a mark written apart or no blank between its scripts.
        {"MixedWithTatweelAndNoBreakSpace", {L"محـــمد\u00A0Щукин"}, L"mhmd Shchukin", L"**** ********"},
        {"MixedWithAMarkApart", {L"Ντι\u0301νος Щукин"}, L"Dinos Shchukin", L"***** ********"},
        {"MixedWithoutABlank", {L"ΝτίνοςЩукин"}, L"NtinosShchukin, DinosShchukin", L"**************, *************"},
        // ... and each word in each of its own script's spellings, as people mix them; a name of
        // many words, past the cap on spellings, is still found in each way of its scripts whole.
        {"GreekWordsEachInItsOwnWay", {L"Ντίνος Χατζηδάκης"}, L"Dinos Chatzidakis, Ntinos Khatzidhakis", L"***** ***********, ****** ************"},
        {"ThreeScriptsWordsMixed", {L"Ντίνος Χατζηδάκης Щукин 王"}, L"Dinos Chatzidakis Shchukin Wang", L"***** *********** ******** ****"},
        {"ManyWordsPastTheCap", {L"Ντίνος Χατζηδάκης Παπαδόπουλος Γιώργος Μπακογιάννης Κωνσταντίνου Δημήτρης Θεοδωράκης"},
         L"Dinos Khatzidhakis Papadhopoulos Yiorgos Bakoyiannis Konstandinou Dhimitris Theodhorakis; "
         L"Ntinos Chatzidakis Papadopoulos Giorgos Bakogiannis Konstantinou Dimitris Theodorakis",
         L"***** ************ ************* ******* *********** ************ ********* ************; "
         L"****** *********** ************ ******* *********** ************ ******** ***********"},
        // Under the cap, any one word of a long name, the surname last as much as the first,
        // is found written another way than the rest.
        {"ManyWordsOneOtherwise", {L"Ντίνος Χατζηδάκης Παπαδόπουλος Γιώργος Μπακογιάννης Κωνσταντίνου Δημήτρης Θεοδωράκης"},
         L"Ntinos Chatzidakis Papadopoulos Giorgos Bakogiannis Konstantinou Dimitris Theodhorakis; "
         L"Ntinos Chatzidakis Papadopoulos Giorgos Bakogiannis Konstantinou Dhimitris Theodorakis; "
         L"Dinos Khatzidhakis Papadhopoulos Yiorgos Bakoyiannis Konstandinou Dhimitris Theodorakis",
         L"****** *********** ************ ******* *********** ************ ******** ************; "
         L"****** *********** ************ ******* *********** ************ ********* ***********; "
         L"***** ************ ************* ******* *********** ************ ********* ***********"},
        // A name of marks alone, or of a stretching stroke alone, has no letter to look for: the
        // text keeps its letters and marks.
        {"MarksAlone", {L"\u0301\u0308"}, L"Text a\u0301 e\u0308 plain", L"Text a\u0301 e\u0308 plain"},
        {"PointsAlone", {L"\u05B5\u05B4"}, L"Text plain \u05DC\u05B5", L"Text plain \u05DC\u05B5"},
        {"TatweelAlone", {L"\u0640\u0640\u0640"}, L"Text plain \u0640\u0640\u0640", L"Text plain \u0640\u0640\u0640"},
        {"AVeryLongName", {std::wstring(400, L'\u03B1')}, L"aaaa " + std::wstring(400, L'a'), L"aaaa " + std::wstring(400, L'*')},
    };
    for (const MaskCase& c : cases) ExpectMasked(c);
}

// A secret is masked only as a whole token of its kind: a name beside a letter of its script, a
// number beside a digit, is part of another word or number and stays, so a short first name
// leaves the runtime's trace readable, and a phone number leaves a FIN, a part number and a
// trace's bytes whole. Beside a letter of another kind (a digit beside a name, a letter beside
// a number, a Latin letter beside Cyrillic) or of a script written without spaces, it is masked.
TEST_F(JobSecretsTest, ASecretIsMaskedOnlyAsAWholeToken) {
    afx::AddJobFixedText(L"DVXAPICMOpenChannel(): Channel geöffnet");
    const MaskCase cases[] = {
        {"ThreeLetters", {L"Ann"}, L"Channel ANN Hanna Anne DVXAPICMOpenChannel() channel Ann2", L"Channel *** Hanna Anne DVXAPICMOpenChannel() channel ***2"},
        {"FourLetters", {L"Anne"}, L"Channel Hannes ANNE", L"Channel Hannes ****"},
        {"FiveLetters", {L"hanne"}, L"Channel Hannes hanne_x", L"Channel Hannes *****_x"},
        {"ANameInsideAName", {L"Юлия", L"Ulia"}, L"Yulia Ulia Julia ulia7 Юлия", L"Yulia **** Julia ****7 ****"},
        {"ANationalNumberInsideAFin", {L"+49 30 12345"}, L"FIN: WDB96340313012345, Tel. 030 12345", L"FIN: WDB96340313012345, Tel. *** *****"},
        {"ANumberInsideAnIdentifier", {L"+43 2236 123"}, L"A0042236123 / 02236 123 / 2236123A", L"A0042236123 / ***** *** / *******A"},
        {"ANumberInsideAPartNumber", {L"+49 1446 4502"},
         L"-s:0014464502 QZ-Sachnummer=0014464502 #E0014464502#, Tel. 01446-4502",
         L"-s:0014464502 QZ-Sachnummer=0014464502 #E0014464502#, Tel. *****-****"},
        // A time is no phone number: a timestamp whose digits equal a national number stays ("Nov 30 12:34:56" for "+49 30 1234 56").
        {"ANumberInATimestamp", {L"+49 30 1234 56"}, L"Nov 30 12:34:56 kestrin: Job 4; 2026-11-30 12:34:56,120",
         L"Nov 30 12:34:56 kestrin: Job 4; 2026-11-30 12:34:56,120"},
        {"ANumberAmidATracesBytes", {L"+49 30 12345"}, L"<- 62 F1 31 30 12 34 50 00", L"<- 62 F1 31 30 12 34 50 00"},
        {"ANumberAndItsExtensionBehindAWord", {L"+49 821 5566 Durchwahl 301"},
         L"10821 5566 ext. 301; 0821 5566 ext. 3012; 0821 5566 ext. 4301; 0821 5566ext301; 0821 5566 ext. 301-2",
         L"10821 5566 ext. 301; 0821 5566 ext. 3012; 0821 5566 ext. 4301; **** ****ext***; **** **** ext. ***-2"},
        {"ALatinLetterBesideCyrillic", {L"Иванов"}, L"xИванов Ivanovx Иванов7", L"x****** Ivanovx ******7"},
        // A jamo or a voicing mark that joins no syllable or kana before it (Korean "ㅠㅠ" behind a syllable with its final, a Han or Latin letter) ends the name there.
        {"AJamoOrVoicingMarkJoiningNothingEndsAName", {L"이민", L"王", L"Ann"}, L"이민ㅠㅠ 王ㅠㅠ Annㅠㅠ Ann゛",
         L"**ㅠㅠ *ㅠㅠ ***ㅠㅠ ***゛"},
        {"UnspacedScriptsKeepNoTokens", {L"王"}, L"王先生 Herr王", L"*先生 Herr*"},
    };
    for (const MaskCase& c : cases) ExpectMasked(c);
}

// Every written form of a secret set inside longer runs: each of its forms (one token each, as a
// FIN or a part number holds it) with every short run of digits, of letters of its script, of letters of another script or of an unspaced
// script, or a separator, directly before and behind it. Per the rule, a form is masked only
// where neither neighbour joins its end (a digit beside a digit, a letter beside a letter of
// its script); every other character of the line stays as it was, byte for byte, and so does
// the word between a phone number and its extension.
TEST_F(JobSecretsTest, AFormInsideALongerRunLeavesEveryCharacterOfThatRun) {
    struct Form {
        std::wstring secret, written;
        std::wstring word = {};   // inside `written`: no secret's, it stays
    };
    const Form forms[] = {
        {L"+49 30 12345", L"3012345"},      {L"+49 30 12345", L"03012345"},    {L"+49 30 12345", L"00493012345"},
        {L"+43 2236 123", L"2236123"},      {L"+49 1446 4502", L"014464502"},  {L"0711 4471-60", L"711447160"},
        {L"Quarrington", L"Quarrington"},   {L"Quarrington", L"QUARRINGTON"},  {L"Jörg", L"Joerg"},
        {L"Иванов", L"Иванов"},             {L"Иванов", L"Ivanov"},            {L"Παπαδόπουλος", L"Papadopoulos"},
        {L"BFE1", L"bfe1"},                 {L"Ulia", L"Ulia"},
        {L"+49 821 5566-301", L"0821 5566 ext. 301", L"ext"},            {L"+49 (0)821 5566 Durchwahl 301", L"8215566App301", L"App"},
        {L"0711 4471 ext. 60", L"711 4471 доб. 60", L"доб"},               {L"+43 662 908-4417", L"0662 908分机4417", L"分机"},
    };
    const auto kind = [](wchar_t ch) {
        if (ch >= L'0' && ch <= L'9') return 1;
        if ((ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || ch == L'ß') return 2;
        if (ch >= 0x400 && ch <= 0x4FF) return 3;
        return 0;   // a separator, or a letter of a script without spaces
    };
    const std::wstring neighbours[] = {L"", L" ", L"-", L"7", L"00", L"x", L"Wd", L"Ж", L"王", L"ß"};
    for (const Form& form : forms) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(form.secret);
        for (const std::wstring& before : neighbours) {
            for (const std::wstring& behind : neighbours) {
                const std::wstring line = L"FIN " + before + form.written + behind + L" ende";
                const wchar_t first = form.written.front(), last = form.written.back();
                const bool joinsBefore = !before.empty() && kind(before.back()) != 0 && kind(before.back()) == kind(first);
                const bool joinsBehind = !behind.empty() && kind(behind.front()) != 0 && kind(behind.front()) == kind(last);
                std::wstring expected = line;
                if (!joinsBefore && !joinsBehind) {
                    const std::size_t word = form.word.empty() ? form.written.size() : form.written.find(form.word);
                    for (std::size_t at = 0; at < form.written.size(); ++at) {
                        const bool inWord = at >= word && at < word + form.word.size();
                        if (afx::spelling::IsLetter(form.written[at]) && !inWord) expected[4 + before.size() + at] = L'*';
                    }
                }
                EXPECT_EQ(afx::MaskJobSecrets(line), expected) << win32::WideToUtf8(form.secret + L": " + line);
            }
        }
    }
}

// Three thousand secrets of one answer join the set one by one, a text masked between any two,
// and each is masked, while the set grows and once it stands still. What the set costs as it
// grows is measured by bench_job_secrets (AddSecretsMaskingBetween).
TEST_F(JobSecretsTest, ManySecretsJoinTheSetAtOnce) {
    for (int at = 0; at < 3000; ++at) {
        afx::AddJobSecret(L"Nutzer" + std::to_wstring(at) + L" Quarrington-" + std::to_wstring(at * 7919));
        afx::MaskJobSecrets(L"ein Satz dazwischen");
    }
    EXPECT_EQ(afx::JobSecrets().size(), 3000u);
    // Masked while the set grows, and again once it stands still and is searched in one pass.
    for (const bool quiet : {false, true}) {
        if (quiet) {
            for (int round = 0; round < 4; ++round) afx::MaskJobSecrets(std::wstring(1 << 16, L'x'));
        }
        EXPECT_EQ(afx::MaskJobSecrets(L"Nutzer2999 Quarrington-" + std::to_wstring(2999 * 7919) + L", Nutzer 7"),
                  L"********** ***********-********, Nutzer 7") << quiet;
        EXPECT_EQ(afx::MaskJobSecrets(L"Nutzer0 Quarrington-0"), L"******* ***********-*") << quiet;
        EXPECT_EQ(afx::MaskJobSecrets(L"Nutzer1500 Quarrington-" + std::to_wstring(1500 * 7919)),
                  L"********** ***********-********") << quiet;
    }
}

// A text of `length` characters masked with two secrets of one repeated syllable: a single word
// half as long, and one of many runs a quarter as long (tests/support/RepeatedSyllables.h); each
// letter is masked and the text keeps its length.
void ExpectRepeatedSyllablesMasked(std::size_t length) {
    afx::ForgetJobSecrets();
    const RepeatedSyllables made = RepeatedSyllablesOf(length);
    afx::AddJobSecret(made.word);
    afx::AddJobSecret(made.runs);
    const std::wstring masked = afx::MaskJobSecrets(made.text);
    EXPECT_EQ(masked.find_first_of(L"ab"), std::wstring::npos) << length;
    EXPECT_EQ(masked.size(), made.text.size()) << length;
}

// Long secrets that overlap themselves at every other place of a long text mask all of it.
// That this costs time linear in the text is measured by bench_job_secrets
// (MaskRepeatedSyllables, whose fitted complexity is O(N)).
TEST_F(JobSecretsTest, MaskingCostsTimeLinearInTheText) {
    ExpectRepeatedSyllablesMasked(std::size_t{1} << 17);
    ExpectRepeatedSyllablesMasked(std::size_t{1} << 18);
}

// Secrets that end alike (every run of one letter from five to a thousand long), all of them or
// the longest alone, mask a long run of the letter whole. That the many cost no more than the
// longest alone is measured by bench_job_secrets (MaskNestedSecrets).
TEST_F(JobSecretsTest, SecretsThatEndAlikeCostOneLook) {
    std::vector<std::wstring> nested;
    for (std::size_t length = 5; length < 1005; ++length) nested.emplace_back(length, L'a');
    // Runs of the longest's length, each a token of its own: a secret inside a longer run of its
    // letters would be no whole token.
    std::wstring text;
    while (text.size() < std::size_t{1} << 17) text += std::wstring(1004, L'a') + L' ';
    for (const std::vector<std::wstring>& secrets : {std::vector<std::wstring>{nested.back()}, nested}) {
        afx::ForgetJobSecrets();
        for (const std::wstring& secret : secrets) afx::AddJobSecret(secret);
        EXPECT_EQ(afx::MaskJobSecrets(text).find(L'a'), std::wstring::npos) << secrets.size() << " secrets";
    }
}

// Once the job's stop is raised, a long text is not read to its end: it is masked whole, and
// a short line is still masked as ever.
TEST_F(JobSecretsTest, AStoppedJobMasksALongTextWhole) {
    afx::AddJobSecret(L"Quarrington");
    win32::RaiseStop(15);
    const std::wstring text = std::wstring(1 << 17, L'x') + L" Quarrington 12";
    const std::wstring masked = afx::MaskJobSecrets(text);
    const std::wstring line = afx::MaskJobSecrets(L"Name: Quarrington, 12");
    win32::ClearStop();
    EXPECT_EQ(masked, std::wstring(1 << 17, L'*') + L" *********** **");
    EXPECT_EQ(line, L"Name: ***********, 12");
}

// The user's id names the user, but no character of a secret is ever kept for it: an id that is
// a part of a secret, holds a spelling of one or is one leaves the line as the secret alone
// would, wherever it stands, on the log's lines and on stderr alike.
TEST_F(JobSecretsTest, AShownIdNeverKeepsACharacterOfASecret) {
    const std::vector<std::wstring> secrets = {L"BFE1", L"17A7", L"+49 711 4471-60", L"0711 17-0", L"Quarrington", L"Łęczycka", L"Παπαδόπουλος", L"王小明"};
    for (const std::wstring& secret : secrets) {
        std::vector<std::wstring> ids;
        for (std::size_t from = 0; from < secret.size(); ++from) {
            for (std::size_t length = 1; from + length <= secret.size(); ++length) ids.push_back(secret.substr(from, length));
        }
        // Ids that hold the secret or a spelling of it.
        for (const std::wstring around : {L"U", L"qu.", L"x-"}) {
            ids.push_back(around + secret);
            ids.push_back(secret + around);
            ids.push_back(around + secret_spelling::Upper(secret) + L"7");
        }
        for (const std::wstring& id : ids) {
            if (secret_spelling::RunsOf(id).empty()) continue;
            afx::ForgetJobSecrets();
            afx::AddJobSecret(secret);
            afx::AddJobShownText(id);
            const std::wstring line = L"UserID: " + id + L" (Wert " + secret + L"), " + id + secret + L"; " +
                                      secret_spelling::Upper(secret) + L" \"" + id + L"\" <u>" + id + L"</u>";
            const std::wstring alone = secret_spelling::Masked(line, {secret});
            EXPECT_EQ(afx::MaskJobSecrets(line), alone) << win32::WideToUtf8(id + L" of " + secret);
            EXPECT_EQ(afx::MaskJobSecretsInLine(line), alone) << win32::WideToUtf8(id + L" of " + secret);
            // Where the id holds nothing of the secret's spellings, it stands as it is.
            if (UnicodeSecretIn(id, secret).empty() && id.size() < secret.size()) {
                EXPECT_TRUE(afx::MaskJobSecrets(L"UserID: " + id + L" (").starts_with(L"UserID: " + id + L" (")) << win32::WideToUtf8(id);
            }
        }
    }
}

// The id "qu.quarrington" of the user "Quarrington" shows "qu." and masks the name in it; the
// id "U4711" of the key "4711" shows the "U".
TEST_F(JobSecretsTest, AnIdShowsOnlyTheCharactersThatBelongToNoSecret) {
    struct Case {
        std::wstring secret, id, line, masked;
    };
    const std::vector<Case> cases = {
        {L"Quarrington", L"qu.quarrington", L"UserID: qu.quarrington (Name: Quarrington)", L"UserID: qu.*********** (Name: ***********)"},
        {L"4711", L"U4711", L"UserID: U4711 key=4711", L"UserID: U**** key=****"},
        {L"BFE1", L"BF", L"UserID: BF (BFE1)", L"UserID: BF (****)"},
        {L"0711 17-0", L"711", L"UserID: 711 Fax 0711 17-0", L"UserID: 711 Fax **** **-*"},
        {L"Anna", L"anna", L"UserID: anna \"anna\"", L"UserID: **** \"****\""},
        {L"OK", L"OK", L"<userId>OK</userId> text=\"OK\"", L"<userId>**</userId> text=\"**\""},
    };
    for (const Case& c : cases) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(c.secret);
        afx::AddJobShownText(c.id);
        EXPECT_EQ(afx::MaskJobSecrets(c.line), c.masked) << win32::WideToUtf8(c.line);
    }
    afx::ForgetJobSecrets();
    EXPECT_EQ(afx::MaskJobSecrets(L"Quarrington"), L"Quarrington");
    EXPECT_TRUE(afx::JobShownTexts().empty());
}

std::string Utf16le(std::wstring_view text) { return win32::WideToUtf16le(text); }

// Bytes are masked in the form they were written in: a masked character becomes "*" as that
// form writes it, and nothing else changes.
TEST_F(JobSecretsTest, BytesAreMaskedInTheirForm) {
    afx::AddJobSecret(L"Straßer");
    std::string utf16 = Utf16le(L"Name: STRAẞER, straßer\r\n");
    afx::MaskJobSecretsInBytes(utf16, afx::TextForm::Utf16le);
    EXPECT_EQ(utf16, Utf16le(L"Name: *******, *******\r\n"));

    std::string ansi = win32::WideToAnsi(L"Name: STRASSER, stra\u00DFer;");
    afx::MaskJobSecretsInBytes(ansi, afx::TextForm::SingleBytes);
    EXPECT_EQ(ansi, "Name: ********, *******;");
}

// Each form is read only as itself: single bytes are never paired into an ideograph ("Ng" is
// "李" as UTF-16, "hg" "杨"), so a name of that script never masks them, and a zero byte in
// single bytes or an odd last byte of UTF-16 is no character and stays.
TEST_F(JobSecretsTest, BytesAreReadOnlyInTheirOwnForm) {
    const struct {
        const char* name;
        std::wstring secret;
        afx::TextForm form;
        std::string bytes, expected;
    } cases[] = {
        {"SingleBytesNeverPairedIntoAHanName", L"李", afx::TextForm::SingleBytes, "Ngo Ng Ngx: Ng\r\n", "Ngo Ng Ngx: Ng\r\n"},
        {"SingleBytesAnotherHanName", L"杨", afx::TextForm::SingleBytes, "Zhg hg xhg\r\nhg", "Zhg hg xhg\r\nhg"},
        {"TheHanNameInUtf16", L"李", afx::TextForm::Utf16le, Utf16le(L"Herr 李, Ng\r\n"), Utf16le(L"Herr *, Ng\r\n")},
        {"AZeroByteStays", L"Quarrington", afx::TextForm::SingleBytes, std::string("Quarr\0ington\r\n", 15),
         std::string("*****\0******\r\n", 15)},
        {"AnOddLastByteStays", L"Quarrington", afx::TextForm::Utf16le, Utf16le(L"Quarrington") + "Q",
         Utf16le(L"***********") + "Q"},
        {"AnAstralLetterIsMaskedInBothUnits", L"Quarrington", afx::TextForm::Utf16le, Utf16le(L"(𝔔uarrington)"),
         Utf16le(L"(************)")},
    };
    for (const auto& c : cases) {
        afx::ForgetJobSecrets();
        afx::AddJobSecret(c.secret);
        std::string bytes = c.bytes;
        afx::MaskJobSecretsInBytes(bytes, c.form);
        EXPECT_EQ(bytes, c.expected) << c.name;
    }
    // A log of many lines masked once the job's stop is raised is still read line by line: a
    // stopping job masks only a long text unread, and no line of a log is one.
    afx::ForgetJobSecrets();
    afx::AddJobSecret(L"Quarrington");
    std::string ansi, utf16;
    for (int line = 0; line < 8000; ++line) {
        ansi += "Zeile " + std::to_string(line) + ": Quarrington\r\n";
        utf16 += Utf16le(L"Zeile " + std::to_wstring(line) + L": Quarrington\r\n");
    }
    std::string expectedAnsi = ansi, expectedUtf16 = utf16;
    for (std::size_t at = 0; (at = expectedAnsi.find("Quarrington", at)) != std::string::npos;) expectedAnsi.replace(at, 11, 11, '*');
    const std::string name = Utf16le(L"Quarrington"), stars = Utf16le(std::wstring(11, L'*'));
    for (std::size_t at = 0; (at = expectedUtf16.find(name, at)) != std::string::npos;) expectedUtf16.replace(at, name.size(), stars);
    win32::RaiseStop(15);
    afx::MaskJobSecretsInBytes(ansi, afx::TextForm::SingleBytes);
    afx::MaskJobSecretsInBytes(utf16, afx::TextForm::Utf16le);
    win32::ClearStop();
    EXPECT_EQ(ansi, expectedAnsi);
    EXPECT_EQ(utf16, expectedUtf16);
}

// A raw write says nothing of its form: the bytes tell it. The job's are the byte-order mark and
// single bytes of the code page, which hold no zero byte.
TEST_F(JobSecretsTest, ARawWritesFormIsToldByItsBytes) {
    const struct {
        const char* name;
        std::string bytes;
        afx::TextForm form;
    } cases[] = {
        {"TheByteOrderMark", "\xFF\xFE", afx::TextForm::Utf16le},
        {"AUtf16Line", Utf16le(L"090000:Zeile\r\n"), afx::TextForm::Utf16le},
        {"AUtf16LineOfIdeographs", Utf16le(L"キーを送信しました\r\n"), afx::TextForm::Utf16le},
        {"ASingleByteLine", "090001:R\xFC" "ckruf an Ng Wei\r\n", afx::TextForm::SingleBytes},
        {"AnEvenSingleByteLine", "Ng\r\n", afx::TextForm::SingleBytes},
        {"AnOddByte", "x", afx::TextForm::SingleBytes},
        {"AnOddCountWithZeroBytes", "x" + Utf16le(L"Zeile\r\n"), afx::TextForm::Utf16le},
        {"AnOddCountOfUnitsAndAByte", Utf16le(L"Zeile 堀") + "x", afx::TextForm::Utf16le},
        {"AHanNameWithAZeroLowByte", Utf16le(L"堀"), afx::TextForm::Utf16le},
        {"HanNamesWithoutAZeroHighByte", Utf16le(L"堀田") + Utf16le(L"　"), afx::TextForm::Utf16le},
        {"TwoBytesOfTheCodePage", "Ng", afx::TextForm::SingleBytes},
        {"UnitsWithoutAnyZeroByteAreNoneToBeToldFrom", Utf16le(L"李"), afx::TextForm::SingleBytes},
    };
    for (const auto& c : cases) EXPECT_EQ(afx::RawBytesForm(c.bytes), c.form) << c.name;
}

// What a writer put where: a run grows with the writes of its form that follow it, and a write
// that begins before its end (the file was cut) ends the runs there.
TEST_F(JobSecretsTest, WrittenRunsFollowTheFile) {
    using afx::TextForm;
    afx::WrittenSpans spans;
    spans.Add(0, 2, TextForm::Utf16le);
    spans.Add(2, 40, TextForm::Utf16le);
    spans.Add(42, 9, TextForm::SingleBytes);
    spans.Add(51, 3, TextForm::Utf16le);     // taken in part: half a unit at its end
    spans.Add(54, 4, TextForm::Utf16le);
    const auto runs = [&spans] {
        std::vector<std::tuple<unsigned long long, unsigned long long, TextForm>> list;
        for (const afx::WrittenSpan& span : spans.Spans()) list.emplace_back(span.at, span.length, span.form);
        return list;
    };
    using Run = std::tuple<unsigned long long, unsigned long long, TextForm>;
    EXPECT_EQ(runs(), (std::vector<Run>{{0, 42, TextForm::Utf16le}, {42, 9, TextForm::SingleBytes}, {51, 3, TextForm::Utf16le},
                                        {54, 4, TextForm::Utf16le}}));
    spans.Add(20, 2, TextForm::Utf16le);
    EXPECT_EQ(runs(), (std::vector<Run>{{0, 22, TextForm::Utf16le}}));
    spans.Add(0, 0, TextForm::Utf16le);
    EXPECT_TRUE(runs().empty());
}

// A message on stderr is one line, as the log shows outside text: every character that no line
// shows as itself is shown, a secret inside it masked, and the line ended once.
TEST_F(JobSecretsTest, AStderrMessageIsOneMaskedLineWhateverItHolds) {
    afx::AddJobSecret(L"BFE1");
    for (const UnshownCharacter& c : UnshownCharacters()) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        afx::WriteLineToStderr(std::wstring(L"FIN XQW") + c.ch + L"12 key BFE1" + c.ch);
        const std::string told = ::testing::internal::GetCapturedStderr();
        const std::wstring shown(1, ShownAs(c));
        EXPECT_EQ(told, win32::WideToUtf8(L"FIN XQW" + shown + L"12 key ****" + shown) + "\n");
    }
}

}  // namespace
