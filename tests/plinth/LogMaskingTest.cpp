// What of a request or an answer reaches the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeyAnswerForms.h"
#include "afx/JobSecrets.h"
#include "SecretSpellings.h"
#include "plinth/AnswerReading.h"
#include "plinth/LogMasking.h"
#include "win32/CodePage.h"

namespace {

TEST(MaskBase64ForLog, CutsTheFirstTwoPayloadsAndKeepsEverythingElse) {
    const std::string payload = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
    const std::string one = "<data type=\"base64Binary\">" + payload + "</data>";
    struct Case {
        std::string source;
        std::string copy;
    };
    const Case cases[] = {
        {"<a>no payload</a>", "<a>no payload</a>"},
        {"x" + one + "y", "x<data type=\"base64Binary\">QUJDRE.../data>y"},
        {one + one + one,
         "<data type=\"base64Binary\">QUJDRE.../data><data type=\"base64Binary\">QUJDRE.../data>" + one},
        // No end of the payload: the text stays as it is.
        {"<data type=\"base64Binary\">QUJDREVGR0hJSktMTU5P", "<data type=\"base64Binary\">QUJDREVGR0hJSktMTU5P"},
        // The marker right at the end: no search runs past it, and the copy never grows.
        {"abc base64Binary", "abc base64Binary"},
        {"base64Binary12345678/data", "base64Binary12345678/data"},
    };
    for (const Case& c : cases) {
        const std::string copy = MaskBase64ForLog(c.source);
        EXPECT_EQ(copy, c.copy) << c.source;
        EXPECT_LE(copy.size(), c.source.size()) << c.source;
    }
}

TEST(MaskBase64ForLog, EndsAtTheFirstZeroByte) {
    const std::string source("abc\0base64Binary", 16);
    EXPECT_EQ(MaskBase64ForLog(source), "abc");
}

// Stars for what the answer holds there.
std::wstring Stars(std::string_view text) { return std::wstring(text.size(), L'*'); }
std::wstring W(std::string_view text) { return win32::AnsiToWide(text); }

// A name of 150 letters that repeats no piece of itself.
std::string LongName() {
    std::string name;
    for (int i = 0; i < 150; ++i) name += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return name;
}

struct Masking {
    const char* name;
    std::string answer;
    std::wstring copy;
};

// The copy is the answer itself, character for character, with the secrets as "*".
TEST(MaskSecretsForLog, MasksEverySecretInPlace) {
    const Masking cases[] = {
        {"TheKeyElement", "<r><data type=\"string\" id=\"key\">1A2B</data><x type=\"string\"/></r>",
         L"<r><data type=\"string\" id=\"key\">****</data><x type=\"string\"/></r>"},
        // Its type and namespaces describe the element and stay, unless they spell the secret.
        {"ItsTypeAndNamespaces", "<r><data a:type='string' xmlns='u' xmlns:a='v' id='key'>BFE1</data><d id='email' type='x@y'>x@y</d></r>",
         L"<r><data a:type='string' xmlns='u' xmlns:a='v' id='key'>****</data><d id='email' type='***'>***</d></r>"},
        {"ItsOtherAttributes", "<r><data note='1A2B' id=\"key\">x</data></r>", L"<r><data note='****' id=\"key\">*</data></r>"},
        {"Cdata", "<r><data id=\"key\"><![CDATA[1A2B]]></data></r>", L"<r><data id=\"key\">" + Stars("<![CDATA[1A2B]]>") + L"</data></r>"},
        {"AnIdOfAnyLetterCaseAndSpelling",
         "<r><data ID=\"KEY\">1A2B</data><d x:id=\" user_name \" xmlns:x=\"u\">Erika</d><d id=\"&#x66;ax\">0712</d></r>",
         L"<r><data ID=\"KEY\">****</data><d x:id=\" user_name \" xmlns:x=\"u\">*****</d><d id=\"&#x66;ax\">****</d></r>"},
        {"AnEmptyOneStaysEmpty", "<r><data id=\"key\"></data><data id=\"phone\"/></r>", L"<r><data id=\"key\"></data><data id=\"phone\"/></r>"},
        {"NoSecretId", "<r><data id=\"userId\">U1</data><data id=\"keyboard\">x</data><m note='id=\"key\"'>1A2B</m></r>",
         L"<r><data id=\"userId\">U1</data><data id=\"keyboard\">x</data><m note='id=\"key\"'>1A2B</m></r>"},
        // The key elsewhere: in another letter case, split by markup, spelled by references.
        {"OtherLetterCase", "<r><note>bfe1</note><data id=\"key\">BFE1</data></r>", L"<r><note>****</note><data id=\"key\">****</data></r>"},
        {"SplitByAComment", "<r><m>BF<!---->E1</m><data id=\"key\">BFE1</data></r>", L"<r><m>**<!---->**</m><data id=\"key\">****</data></r>"},
        {"SplitInItsElement", "<r><m>bFe1</m><data id=\"key\">BF<?x?>E1</data></r>", L"<r><m>****</m><data id=\"key\">" + Stars("BF<?x?>E1") + L"</data></r>"},
        {"ByReferences", "<r><m a=\"B&#70;E1\">bf&#x45;1</m><data id=\"key\">BFE1</data></r>",
         L"<r><m a=\"" + Stars("B&#70;E1") + L"\">" + Stars("bf&#x45;1") + L"</m><data id=\"key\">****</data></r>"},
        {"InCommentsAndInstructions", "<r><!-- BFE1 --><?bfe1 x BFE1?><data id=\"key\">BFE1</data></r>",
         L"<r><!-- **** --><?**** x ****?><data id=\"key\">****</data></r>"},
        // Only as a token of its own: inside a longer word or number it stays, beside a character
        // of another kind it is masked.
        {"InsideLongerWords", "<r><m>xBFE1y</m><m>BFE12</m><data id=\"key\">BFE1</data></r>",
         L"<r><m>xBFE1y</m><m>BFE12</m><data id=\"key\">****</data></r>"},
        {"BesideOtherKinds", "<r><m>7BFE1y</m><data id=\"key\">BFE1</data></r>", L"<r><m>7****y</m><data id=\"key\">****</data></r>"},
        // An element that begins with a character that is no XML blank still names its runs.
        {"BehindANoBreakSpace", "<r><data id=\"key\">\xA0" "BFE1</data><m>BFE1</m></r>", L"<r><data id=\"key\">*****</data><m>****</m></r>"},
        {"BehindAQuote", "<r><data id=\"key\">\"BFE1</data><m>BFE1</m></r>", L"<r><data id=\"key\">*****</data><m>****</m></r>"},
        // What the ECU would take of a longer key is masked too.
        {"TheFirstFourOfALongerKey", "<r><data id=\"key\">BFE1A2</data><m>BFE1</m></r>", L"<r><data id=\"key\">******</data><m>****</m></r>"},
        {"PersonalData",
         "<r><data id=\"firstName\">Erika</data><data id=\"phone\">0711 555</data><status>Hallo ERIKA, 0711-555</status></r>",
         L"<r><data id=\"firstName\">*****</data><data id=\"phone\">********</data><status>Hallo *****, ****-***</status></r>"},
        // A user name whose number begins with a zero is a name: that number alone, or without its zero, elsewhere in the answer stays.
        {"ANameWithANumberFromAZero", "<r><data id=\"user_name\">j.meier012345</data><m>Auftrag 12345, PLZ 012345</m></r>",
         L"<r><data id=\"user_name\">" + Stars("j.meier012345") + L"</data><m>Auftrag 12345, PLZ 012345</m></r>"},
        // A secret of one or two characters only where it is a whole value; a status stays.
        {"AShortSecret", "<r><status>7</status><data id=\"phone\">7</data><m>7</m><m a=\" 7 \" b=\"v17\">x 7-1</m></r>",
         L"<r><status>7</status><data id=\"phone\">*</data><m>*</m><m a=\"***\" b=\"v17\">x 7-1</m></r>"},
        // A value padded wide with blanks is still the whole value a short secret is.
        {"AShortSecretPaddedWide",
         "<r><data id=\"firstName\">Li</data><m>                    Li                  </m><m a=\"                 Li \"/></r>",
         L"<r><data id=\"firstName\">**</data><m>" + Stars("                    Li                  ") + L"</m><m a=\"" +
         Stars("                 Li ") + L"\"/></r>"},
        // The short runs of a longer secret stand for nothing on their own.
        {"TheShortRunsOfALongerSecret",
         "<r><data id=\"phone\">0711 17-0</data><status>0</status><v n=\"1.0\">17</v><m>Tel. 0711/170</m></r>",
         L"<r><data id=\"phone\">*********</data><status>0</status><v n=\"1.0\">17</v><m>Tel. ****/***</m></r>"},
        // A long one is masked whole wherever it stands as a token; inside a longer word it stays.
        {"ALongSecret", "<r><data id=\"userName\">" + LongName() + "</data><m>" + LongName() + "</m><n>x" + LongName() + "y</n></r>",
         L"<r><data id=\"userName\">" + Stars(LongName()) + L"</data><m>" + Stars(LongName()) + L"</m><n>x" + W(LongName()) + L"y</n></r>"},
        // A run of a secret inside a longer number or word belongs to no secret: it stays.
        {"RunsInsideLongerNumbersAndWords",
         "<r><data id=\"phone\">+49 711 4471-60</data><data id=\"userName\">Ann Li</data>"
         "<m>A0007114471</m><m n=\"Annette\">Lina</m><m>Tel. 0711 4471-60, Frau Ann</m></r>",
         L"<r><data id=\"phone\">***************</data><data id=\"userName\">******</data>"
         L"<m>A0007114471</m><m n=\"Annette\">Lina</m><m>Tel. **** ****-**, Frau ***</m></r>"},
        // A character data section's edge or a comment inside one text is no edge of its word or number.
        {"MarkupInsideALongerRun",
         "<r><data id=\"firstName\">Ulia</data><data id=\"phone\">+49 30 12345</data><m>Y<![CDATA[ulia]]></m><m>Y<!---->ulia</m>"
         "<fin>WDB9634031<![CDATA[3012345]]></fin><part>A00<!---->3012345</part></r>",
         L"<r><data id=\"firstName\">****</data><data id=\"phone\">************</data><m>Y<![CDATA[ulia]]></m><m>Y<!---->ulia</m>"
         L"<fin>WDB9634031<![CDATA[3012345]]></fin><part>A00<!---->3012345</part></r>"},
        // A mark on a masked letter (a vowel sign, a point, an accent written apart) is masked with it, as in the log.
        {"MarksOnMaskedLetters",
         "<r><data id=\"userName\">राजेश</data><data id=\"firstName\">לוי</data><data id=\"email\">J\xC3\xB6rg@x.example</data>"
         "<m>राजेश</m><m>לֵוִי</m><m>Jo\xCC\x88rg@x.example</m></r>",
         L"<r><data id=\"userName\">*****</data><data id=\"firstName\">***</data><data id=\"email\">**************</data>"
         L"<m>*****</m><m>*****</m><m>*****@*.*******</m></r>"},
        // A phone on lines of its own, as an indented answer writes it, is a phone number in each of its forms.
        {"APhoneOnLinesOfItsOwn",
         "<r>\n  <data id=\"phone\">\n    +49 711 4471-60\n  </data>\n  <data id=\"fax\">\t+49 711 4471-61\t</data>\n"
         "  <m>0711 447160</m><m>711 4471-61</m>\n</r>",
         L"<r>\n  <data id=\"phone\">" + Stars("\n    +49 711 4471-60\n  ") + L"</data>\n  <data id=\"fax\">" + Stars("\t+49 711 4471-61\t") +
         L"</data>\n  <m>**** ******</m><m>*** ****-**</m>\n</r>"},
        // A syllable written in several characters is one syllable: a name that is its first part leaves it whole.
        {"ASyllableWrittenInPartsIsAnotherName",
         "<r><data id=\"userName\">ユウキ</data><data id=\"firstName\">지수</data><m>ﾕｳｷﾞ</m><m>\u110C\u1175\u1109\u116E\u11A8</m></r>",
         L"<r><data id=\"userName\">***</data><data id=\"firstName\">**</data><m>ﾕｳｷﾞ</m><m>\u110C\u1175\u1109\u116E\u11A8</m></r>"},
        // A voicing mark written as a character of its own is the mark: the name is masked whole.
        {"AKanaNameWithASpacingVoicingMark", "<r><data id=\"userName\">ユウギ</data><m>ユウキ゛</m></r>",
         L"<r><data id=\"userName\">***</data><m>****</m></r>"},
        // A phone number given with a note in brackets is a phone number in each of its forms.
        {"APhoneWithANote", "<r><data id=\"phone\">+49 821 5566-0 (Zentrale)</data><m>Tel. 0821 5566-0</m></r>",
         L"<r><data id=\"phone\">*************************</data><m>Tel. **** ****-*</m></r>"},
        // A status is set apart: a key that its digits spell only with the value beside it stays unspelt there.
        {"AKeyThatStatusAndCountSpellTogether",
         "<f><response><status>0</status><count>815</count><responseData><data id=\"key\">0815</data></responseData></response></f>",
         L"<f><response><status>0</status><count>815</count><responseData><data id=\"key\">****</data></responseData></response></f>"},
        {"AKeyThatStatusAndVersionSpellTogether",
         "<f><response><status>10</status><version>10</version><responseData><data id=\"key\">1010</data></responseData></response></f>",
         L"<f><response><status>10</status><version>10</version><responseData><data id=\"key\">****</data></responseData></response></f>"},
        // ... also where the status follows a number that only together with it spells a phone.
        {"AStatusBehindANumberIsNoPartOfIt",
         "<f><response><dealer><tel>0711 4471</tel></dealer><status>0</status><responseData>"
         "<data id=\"phone\">+49 711 44710</data></responseData></response></f>",
         L"<f><response><dealer><tel>0711 4471</tel></dealer><status>0</status><responseData>"
         L"<data id=\"phone\">*************</data></responseData></response></f>"},
        // A line end is a blank: a number and its extension word on lines of their own are the number with its extension.
        {"AnExtensionOnALineOfItsOwn", "<r><data id=\"phone\">+49 711 4471-60</data><m>0711 4471\n  App. 60</m></r>",
         L"<r><data id=\"phone\">***************</data><m>**** ****\n  App. **</m></r>"},
        // A value of two phone numbers is each of them.
        {"AValueOfTwoPhoneNumbers", "<r><data id=\"phone\">+49 821 5566 / +49 171 223344</data><m>0171 223344</m></r>",
         L"<r><data id=\"phone\">*****************************</data><m>**** ******</m></r>"},
        // A Hangul vowel written as its own letter ("ㅠㅠ") joins no syllable that has its final: the name before it is masked.
        {"ANameBesideAJamoOfNoSyllable", "<r><data id=\"userName\">이민</data><m>이민ㅠㅠ</m></r>",
         L"<r><data id=\"userName\">**</data><m>**ㅠㅠ</m></r>"},
        // A phone value with more letters than digits (a dealer's name and label, an extension word) is a phone number in each of its forms.
        {"APhoneValueOfMoreLettersThanDigits",
         "<r><data id=\"phone\">Werkstatt M\xC3\xBC" "ller GmbH, Tel. 0711 4471</data><data id=\"fax\">Tel. 0711 4472 Durchwahl 60</data>"
         "<m>07114471, +49 7114471</m><m>07114472-60</m></r>",
         L"<r><data id=\"phone\">*************************************</data><data id=\"fax\">***************************</data>"
         L"<m>********, +49 *******</m><m>********-**</m></r>"},
        // Line breaks stay as they are: the log writer makes the line one.
        {"LineBreaks", "<r>\r\n<m>a\nb</m></r>\n", L"<r>\r\n<m>a\nb</m></r>\n"},
    };
    for (const Masking& c : cases) {
        afx::ForgetJobSecrets();
        EXPECT_EQ(MaskSecretsForLog(c.answer), c.copy) << c.name;
        EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.name;
    }
}

// The user's id in the user-data answer's copy: its characters that belong to a secret (known
// from an earlier answer, or the answer's own, also where references spell them) are masked;
// what the copy masks beyond the spellings (a run of the phone, another attribute of a secret
// element) stays where it is the id.
TEST(MaskSecretsForLog, TheUsersIdKeepsNoCharacterOfASecret) {
    const auto user = [](const std::string& id, const std::string& fields) {
        return "<f><response><status>0</status><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">" + id +
               "</data>" + fields + "</responseData></response></f>";
    };
    const auto field = [](const std::string& id, const std::string& value, const std::string& more = "") {
        return "<data type=\"string\" id=\"" + id + "\"" + more + ">" + value + "</data>";
    };
    const auto copy = [](const std::wstring& id, const std::wstring& fields) {
        return L"<f><response><status>0</status><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">" + id +
               L"</data>" + fields + L"</responseData></response></f>";
    };
    const auto masked = [](const std::string& id, const std::string& value, const std::string& more = "") {
        return W("<data type=\"string\" id=\"" + id + "\"" + more + ">") + Stars(value) + L"</data>";
    };
    struct Case {
        const char* name;
        std::string known;   // learnt from an earlier answer
        std::string answer;
        std::wstring copy;
    };
    const Case cases[] = {
        {"ARunOfThePhoneStays", "", user("U4711", field("phone", "0711 4711")), copy(L"U4711", masked("phone", "0711 4711"))},
        {"TheNameInTheId", "", user("qu.quarrington", field("userName", "Quarrington")),
         copy(L"qu.***********", masked("userName", "Quarrington"))},
        {"TheIdIsTheFirstName", "", user("anna", field("firstName", "Anna")), copy(L"****", masked("firstName", "Anna"))},
        {"TheNameByReferences", "", user("qu.&#113;uar&#x72;ington", field("userName", "Quarrington")),
         copy(L"qu." + Stars("&#113;uar&#x72;ington"), masked("userName", "Quarrington"))},
        {"TheKeyOfAnEarlierAnswer", "4711", user("U4711", field("fax", "0711 555")), copy(L"U****", masked("fax", "0711 555"))},
        {"TheWholePhoneInTheId", "", user("T07114711", field("phone", "0711 4711")), copy(L"T********", masked("phone", "0711 4711"))},
        {"TheIdAsAnotherAttribute", "", user("U4711", field("phone", "0711 4711", " user=\"U4711\"")),
         copy(L"U4711", masked("phone", "0711 4711", " user=\"U4711\""))},
        {"AShortSecretThatIsTheId", "", user("OK", field("firstName", "OK")), copy(L"**", masked("firstName", "OK"))},
    };
    for (const Case& c : cases) {
        afx::ForgetJobSecrets();
        if (!c.known.empty()) afx::AddJobSecret(win32::Utf8ToWide(c.known));
        EXPECT_EQ(MaskSecretsForLog(c.answer), c.copy) << c.name;
    }
    afx::ForgetJobSecrets();
}

// Short first names of the job's answers, in an answer's copy: the protocol's own names around
// them ("Eda" in "responseData", "Rea" in "releaseMetaData") stay as the library writes them.
TEST(MaskSecretsForLog, AShortNameLeavesTheProtocolsWords) {
    for (const std::string name : {"Eda", "Rea", "Ada", "Ann", "Eva", "Tim", "Dat"}) {
        afx::ForgetJobSecrets();
        const std::string answer = "<f><response><status>0</status><responseData id=\"1\" type=\"maintenanceData\">"
                                   "<data type=\"string\" id=\"firstName\">" + name + "</data></responseData></response></f>";
        const std::wstring copy = L"<f><response><status>0</status><responseData id=\"1\" type=\"maintenanceData\">"
                                  L"<data type=\"string\" id=\"firstName\">***</data></responseData></response></f>";
        EXPECT_EQ(MaskSecretsForLog(answer), copy) << name;
        afx::AddJobSecret(win32::Utf8ToWide(name));
        EXPECT_EQ(MaskSecretsForLog(answer), copy) << name << " known";
    }
    afx::ForgetJobSecrets();
}

TEST(AnswerLogCopy, MasksTheSecretsBeforeAnyPayloadIsCut) {
    const Masking cases[] = {
        {"TheCutReachesPastTheKey",
         "<response><status>0</status><x type=\"base64Binary\">QUJDRA==</x>"
         "<data type=\"string\" id=\"key\" ref=\"/data\">1A2B</data></response>",
         L"<response><status>0</status><x type=\"base64Binary\">QUJDRA.../data></response>"},
        {"ThePayloadBehind", "<r><data id=\"email\">a@b</data><x type=\"base64Binary\">QUJDREVGR0hJSktMTU5P</x><data>1</data></r>",
         L"<r><data id=\"email\">***</data><x type=\"base64Binary\">QUJDRE.../data></r>"},
    };
    for (const Masking& c : cases) {
        afx::ForgetJobSecrets();
        EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.name;
    }
}

// Of an answer that does not parse whole nothing is shown but its length and where the parser
// stopped: neither what came before the fault nor what came after.
TEST(MaskSecretsForLog, WhatDoesNotParseIsShownOnlyByItsLengthAndWhereTheParserStopped) {
    struct Case {
        std::string answer;
        std::wstring shown;
    };
    const Case cases[] = {
        {"<r><m>BFE1 R&D</m><data id=\"key\">BFE1</data></r>", L"[Antwort von 48 Bytes, nicht protokolliert: kein XML ab Byte 14 (Zeile 1, Spalte 15): not well-formed (invalid token)]"},
        {"<r><m>1A2B</m></r><x>", L"[Antwort von 21 Bytes, nicht protokolliert: kein XML ab Byte 18 (Zeile 1, Spalte 19): junk after document element]"},
        {"<!DOCTYPE r [<!ENTITY k \"1A2B\">]><r>&k;</r>", L"[Antwort von 43 Bytes, nicht protokolliert: kein XML ab Byte 12 (Zeile 1, Spalte 13): document type declaration refused]"},
        {std::string("<r>\0<data id=\"key\">1A2B</data></r>", 34), L"[Antwort von 34 Bytes, nicht protokolliert: kein XML ab Byte 3 (Zeile 1, Spalte 4): not well-formed (invalid token)]"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecretsForLog(c.answer), c.shown) << c.answer;
}

// Both copies of the answer, each made by a job that has learnt no secret yet: the secret a
// copy masks is one its own reading found, never one an earlier case or the other copy taught.
std::vector<std::wstring> CopiesOfAFreshJob(std::string_view answer) {
    afx::ForgetJobSecrets();
    std::wstring masked = MaskSecretsForLog(answer);
    afx::ForgetJobSecrets();
    std::wstring copy = AnswerLogCopy(answer);
    afx::ForgetJobSecrets();
    return {std::move(masked), std::move(copy)};
}

// Every secret spelled in every way a document can spell it, in every place it can stand: no
// spelling stands in the copy, which is the answer with some characters as "*" and no longer.
TEST(MaskSecretsForLog, NoSpellingOfASecretStandsInTheCopy) {
    for (const SecretSpelling& spelling : SecretSpellings()) {
        const std::string& answer = spelling.answer;
        for (const std::wstring& copy : CopiesOfAFreshJob(answer)) {
            EXPECT_EQ(SecretIn(copy, spelling.secret), "") << spelling.name << "\n" << answer << "\n" << win32::WideToUtf8(copy);
            const std::wstring source = answer.starts_with("\xEF\xBB\xBF") ? win32::Utf8ToWide(answer.substr(3)) : W(answer);
            ASSERT_EQ(copy.size(), source.size()) << spelling.name;
            for (std::size_t at = 0; at < copy.size(); ++at) {
                ASSERT_TRUE(copy[at] == source[at] || copy[at] == L'*') << spelling.name << " at " << at;
            }
        }
    }
}

// Answers that keep XML's letter but spell the key, or place its element, in the ways the
// language allows beyond the generator's: references in the key element, prefixes and
// namespaces, the id in another case, a byte-order mark, declarations of other encodings, a
// document type. No run of the key stands in either copy, read as a reader would read it.
TEST(MaskSecretsForLog, AnswersThatKeepXmlsLetterShowNoSpellingOfTheKey) {
    const std::string tail = "<m>bfe1</m><m a=\"BfE1\"/><!--BFE1--></r>";
    const std::string utf16 = [] {
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><data id=\"key\">BFE1</data><m>bfe1</m></r>";
        std::string bytes = "\xFF\xFE";
        for (const char ch : text) bytes += std::string{ch, '\0'};
        return bytes;
    }();
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"DecimalReferencesInTheKeyElement", "<r><data id=\"key\">&#66;&#70;&#69;&#49;</data>" + tail},
        {"HexReferenceInTheKeyElement", "<r><data id=\"key\">B&#x46;E1</data>" + tail},
        {"PredefinedEntityInTheKeyElement", "<r><data id=\"key\">BF&amp;E1</data><m>BF</m><m>E1</m></r>"},
        {"CdataKeyElement", "<r><data id=\"key\"><![CDATA[BFE1]]></data>" + tail},
        {"PrefixedKeyElement", "<r xmlns:p=\"urn:k\"><p:data p:id=\"key\">BFE1</p:data>" + tail},
        {"DefaultNamespace", "<r xmlns=\"urn:k\"><data id=\"key\">BFE1</data>" + tail},
        {"IdInUpperCase", "<r><data ID=\"KEY\">BFE1</data>" + tail},
        {"IdWithReferences", "<r><data id=\"&#107;ey\">BFE1</data>" + tail},
        {"KeyInAnotherAttributeOfItsElement", "<r><data id=\"key\" note=\"bfe1\">BFE1</data>" + tail},
        {"KeyAsAnElementName", "<r><data id=\"key\">BFE1</data><bfe1/><x:BFE1 xmlns:x=\"urn:bfe1\"/></r>"},
        {"KeyBehindAByteOrderMark", "\xEF\xBB\xBF<r><data id=\"key\">BFE1</data>" + tail},
        {"Latin1Declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><data id=\"key\">BFE1</data><m>\xE4 bfe1</m></r>"},
        {"Windows1252Declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><data id=\"key\">BFE1</data>" + tail},
        {"Utf16Declared", utf16},
        {"Version11Declared", "<?xml version=\"1.1\"?><r><data id=\"key\">BFE1</data>" + tail},
        {"DocumentTypeNamingTheKey", "<!DOCTYPE BFE1 SYSTEM \"bfe1.dtd\"><r><data id=\"key\">BFE1</data></r>"},
        {"KeySplitAcrossElements", "<r><data id=\"key\">BF<b>E1</b></data><m>bf</m><m>e1</m><m>bfe1</m></r>"},
        {"KeyAfterBlanksAndAReference", "<r><data id=\"key\">&#x20;\n BFE1 </data>" + tail},
    };
    for (const auto& c : cases) {
        for (const std::wstring& copy : CopiesOfAFreshJob(c.answer)) {
            EXPECT_EQ(SecretIn(copy, "BFE1"), "") << c.name << "\n" << win32::WideToUtf8(copy);
        }
    }
}

// Every answer form cut behind each of its bytes, as a back-end that closes the connection
// early sends it: a key only from what is still one whole answer, and no copy shows the key.
TEST(MaskSecretsForLog, AnAnswerCutAnywhereNeverGivesOrShowsTheKey) {
    const std::string key = "QXZ7";
    for (const KeyAnswerForm& form : KeyAnswerForms()) {
        if (form.noKeyElement) continue;
        const std::string answer = KeyAnswer(form, key);
        for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
            const std::string sent = answer.substr(0, cut);
            // A job that learnt the key from no earlier form or cut.
            afx::ForgetJobSecrets();
            const AnswerReading reading = ReadAnswer(sent);
            if (reading.key) {
                EXPECT_TRUE(reading.whole) << form.name << " cut at " << cut;
                EXPECT_EQ(*reading.key, L"QXZ7") << form.name << " cut at " << cut;
            }
            afx::ForgetJobSecrets();
            const std::wstring fromTheBytes = AnswerLogCopy(sent);
            for (const std::wstring& copy : {reading.logCopy, fromTheBytes}) {
                EXPECT_EQ(SecretIn(copy, "QXZ7"), "") << form.name << " cut at " << cut << "\n" << win32::WideToUtf8(copy);
                if (!reading.whole) {
                    EXPECT_EQ(copy.rfind(L"[Antwort von ", 0), 0u) << form.name << " cut at " << cut;
                }
            }
        }
    }
    afx::ForgetJobSecrets();
}

}  // namespace

namespace {

// The secrets of a user-data answer beyond the code page, in an answer that declares UTF-8
// without a byte-order mark (or declares nothing), repeated elsewhere in it and in a later
// answer in every spelling the generator gives: the copies show none of them.
TEST(MaskSecretsForLog, SecretsBeyondTheCodePageAreMaskedInEveryAnswerOfTheJob) {
    const std::vector<UnicodeSpelling> spellings = UnicodeSpellings();
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?>", ""}) {
        for (const UnicodeSpelling& spelling : spellings) {
            afx::ForgetJobSecrets();
            const std::string secret = win32::WideToUtf8(spelling.secret);
            const std::string text = win32::WideToUtf8(spelling.text);
            const std::string userData = std::string(declaration) +
                                         "<fennik><response><status>0</status><m>" + text +
                                         "</m><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userName\">" +
                                         secret + "</data></responseData></response></fennik>";
            const AnswerReading reading = ReadAnswer(userData);
            ASSERT_TRUE(reading.whole) << spelling.name;
            EXPECT_EQ(reading.user.userName, spelling.secret) << spelling.name;
            EXPECT_EQ(UnicodeSecretIn(reading.logCopy, spelling.secret), L"") << spelling.name << ": " << win32::WideToUtf8(reading.logCopy);
            // The key's answer repeats it in its status text and an attribute.
            const std::string keyAnswer = std::string(declaration) + "<fennik><response><status>0 Schlüssel für " + text +
                                          "</status><m a=\"" + text + "\"/><data type=\"string\" id=\"key\">BFE1</data></response></fennik>";
            const std::wstring copy = AnswerLogCopy(keyAnswer);
            EXPECT_EQ(UnicodeSecretIn(copy, spelling.secret), L"") << spelling.name << ": " << win32::WideToUtf8(copy);
            EXPECT_NE(copy.find(L"Schlüssel für"), std::wstring::npos) << "read as UTF-8: " << win32::WideToUtf8(copy);
        }
    }
    afx::ForgetJobSecrets();
}

// A later answer's copy masks the job's earlier secrets where they stand whole, also where
// markup or references split them; a part of one (a run of a phone, the digits of a number
// that holds one) stays, as the log writer shows it, and so does a value before a form of one
// that would make a longer form with it.
TEST(AnswerLogCopy, MasksTheJobsEarlierSecretsWhereTheyStandWhole) {
    const Masking cases[] = {
        {"APhoneSplitByMarkup", "<r><status>0</status><m>Tel. 49<!---->711&#32;0000</m></r>",
         L"<r><status>0</status><m>Tel. **<!---->***&#32;****</m></r>"},
        {"APhoneWithoutSeparators", "<r><status>0</status><m a=\"+497110000\"/></r>", L"<r><status>0</status><m a=\"+*********\"/></r>"},
        {"PartsOfAPhone", "<r><status>0</status><v n=\"711\">0000</v><t>100000</t><b>500000</b><c>020000045</c></r>",
         L"<r><status>0</status><v n=\"711\">0000</v><t>100000</t><b>500000</b><c>020000045</c></r>"},
        {"AnAddressAcrossTags", "<r><status>0</status><m>ERIKA</m><m>werkstatt</m><m>Example</m><w>werkstatt.org</w></r>",
         L"<r><status>0</status><m>*****</m><m>*********</m><m>*******</m><w>werkstatt.org</w></r>"},
        {"AShortKeyAsAWholeValue", "<r><status>0</status><m k=\"0\">0</m><n>10</n></r>", L"<r><status>0</status><m k=\"*\">*</m><n>10</n></r>"},
        // A national number that a value of its own stands directly behind: the digits of the
        // element before (the answer's status, a count) are no part of it, though with them the
        // digits spell the number with its trunk zero or country code.
        {"NoDigitOfTheElementBefore", "<r><status>0</status><m>7110000</m><n>49</n><m>7110000</m><c>0049</c><m>711 0000</m></r>",
         L"<r><status>0</status><m>*******</m><n>49</n><m>*******</m><c>0049</c><m>*** ****</m></r>"},
        // So too among names and values: an attribute's "49" before a comment's national number.
        {"NoDigitOfTheValueBefore", "<r><m a=\"49\"><!--7110000--></m><m><!--0--><?x 711 0000?></m></r>",
         L"<r><m a=\"49\"><!--*******--></m><m><!--0--><?x *** ****?></m></r>"},
        // A number split over elements of its own leaves the status or count before it as it is.
        {"NoDigitOfTheElementBeforeASplitNumber",
         "<r>\n  <status>0</status>\n  <area>711</area>\n  <nr>0000</nr>\n  <count>49</count><area>711</area><nr>0000</nr>\n</r>",
         L"<r>\n  <status>0</status>\n  <area>***</area>\n  <nr>****</nr>\n  <count>49</count><area>***</area><nr>****</nr>\n</r>"},
    };
    for (const Masking& c : cases) {
        afx::ForgetJobSecrets();
        for (const wchar_t* secret : {L"+49 711 0000", L"erika@werkstatt.example", L"0"}) afx::AddJobSecret(secret);
        EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.name;
    }
    afx::ForgetJobSecrets();
}

// A secret of each kind, in several scripts and forms, in an answer that carries it in its
// element or after the job learnt it from an earlier one: where its forms stand as tokens of
// their own they are masked, and where its digits and letters stand inside longer runs of their
// kind (a FIN, a part number, a longer word) nothing changes. The copy is compared character for
// character: a secret's own letters and digits are "*", every other character is the answer's.
namespace sweep {

// How a piece of the answer stands in the copy.
enum class Shown { AsItIs, LettersMasked, Masked };
struct Piece {
    std::wstring text;
    Shown shown;
};
using Pieces = std::vector<Piece>;

// A form as the table writes it: the secret's own characters in brackets, the rest as it
// stands ("Tel.[030 12345]"); a form without brackets is the secret's alone.
Pieces Form(std::wstring_view form, Shown secret) {
    if (form.find(L'[') == std::wstring_view::npos) return {{std::wstring(form), secret}};
    Pieces pieces;
    std::size_t at = 0;
    while (at < form.size()) {
        const std::size_t open = form.find(L'[', at);
        if (open != at) pieces.push_back({std::wstring(form.substr(at, open - at)), Shown::AsItIs});
        if (open == std::wstring_view::npos) break;
        const std::size_t close = form.find(L']', open);
        pieces.push_back({std::wstring(form.substr(open + 1, close - open - 1)), secret});
        at = close + 1;
    }
    return pieces;
}

// Where a form stands in the answer: around it, and whether its first letter or digit (the
// secret's where it has one) is written as a reference or followed by markup.
struct Place {
    const char* name;
    std::wstring before, after;
    bool reference = false, markup = false;
};
const Place kPlaces[] = {
    {"Text", L"<m>", L"</m>"},
    {"Attribute", L"<m a=\"", L"\"/>"},
    {"Comment", L"<!-- ", L" -->"},
    {"Cdata", L"<m><![CDATA[", L"]]></m>"},
    {"Reference", L"<m>", L"</m>", true},
    {"ReferenceInAnAttribute", L"<m a='", L"'/>", true},
    {"SplitByMarkup", L"<m>", L"</m>", false, true},
};

void Put(const Pieces& form, const Place& place, Pieces& answer) {
    answer.push_back({place.before, Shown::AsItIs});
    // The piece whose first letter or digit is written otherwise.
    std::size_t target = 0;
    for (std::size_t at = 0; at < form.size(); ++at) {
        if (form[at].shown != Shown::AsItIs) {
            target = at;
            break;
        }
    }
    for (std::size_t at = 0; at < form.size(); ++at) {
        const Piece& piece = form[at];
        const auto first = std::find_if(piece.text.begin(), piece.text.end(), secret_spelling::IsAlnum);
        if (at != target || first == piece.text.end() || !(place.reference || place.markup)) {
            answer.push_back(piece);
            continue;
        }
        const std::size_t split = static_cast<std::size_t>(first - piece.text.begin());
        answer.push_back({piece.text.substr(0, split), piece.shown});
        if (place.reference) {
            answer.push_back({L"&#" + std::to_wstring(static_cast<unsigned>(*first)) + L";",
                              piece.shown == Shown::AsItIs ? Shown::AsItIs : Shown::Masked});
        } else {
            answer.push_back({piece.text.substr(split, 1), piece.shown});
            answer.push_back({L"<?x?>", Shown::AsItIs});
        }
        answer.push_back({piece.text.substr(split + 1), piece.shown});
    }
    // A word between two forms, in the text and among the names and values, so that no two of
    // them spell the secret together.
    answer.push_back({place.after + L" und <?und?> ", Shown::AsItIs});
}

struct Row {
    const char* id;   // of the secret's element
    std::wstring value;
    std::vector<std::wstring> spellings;   // masked as tokens of their own
    std::vector<std::wstring> runs;        // runs of it as tokens: masked where the answer carries it
    std::vector<std::wstring> inside;      // its digits and letters inside longer runs: they stay
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"key", L"BFE1", {L"bfe1", L"7[BFE1]y", L"Key: [BFE1]."}, {}, {L"XBFE1Y", L"XBFE1", L"BFE12", L"BBFE1", L"xbfe1"}},
        {"key", L"0815", {L"A[0815]B", L"[0815]"}, {}, {L"08150", L"Tel. 00815", L"208152"}},
        {"key", L"QXZ7A2", {L"[QXZ7A2]"}, {L"[QXZ7]-A2", L"Q-[QXZ7]"}, {L"QQXZ7A2", L"QXZ77", L"PQXZ7"}},
        {"firstName", L"Ulia", {L"[Ulia]", L"Frau [ULIA],"}, {}, {L"Yulia", L"Julian", L"Ulian", L"yulia"}},
        {"userName", L"Ann Li", {L"[Ann Li]", L"[ANN-LI]", L"[AnnLi]"}, {L"Frau [Ann]"}, {L"Annette", L"Joanna", L"Annette Lind", L"Lina"}},
        {"userName", L"Иванов Сергей", {L"[Иванов Сергей]", L"[ИВАНОВ СЕРГЕЙ]"}, {L"г-н [Иванов]", L"[Сергей]"},
         {L"Иванова", L"Сергейчук", L"Ivanova", L"Иванович"}},
        {"userName", L"Ελένη", {L"[ΕΛΈΝΗ]", L"κ. [Ελένη]"}, {}, {L"Ελένης", L"της Ελένης"}},
        {"userName", L"سمير", {L"[سمير]"}, {}, {L"سميرة"}},
        // Russian as ICU's Any-Latin writes it, the soft sign as a modifier prime.
        {"userName", L"Игорь Ковальчук", {L"[Игорь Ковальчук]", L"[Igor Kovalchuk]", L"[Igor]ʹ [Koval]ʹ[čuk]", L"[Igor]ʹ [Koval]ʹ[chuk]"},
         {}, {L"Ковальчука"}},
        {"userName", L"Straßer Jörg", {L"[STRASSER Jörg]", L"[Strasser Joerg]"}, {L"Herr [Straßer]"}, {L"Straßers", L"Jörgen"}},
        // A script written without spaces makes no tokens: there the name is masked wherever it stands.
        {"userName", L"王小明", {L"[王小明]", L"[王小明]先生", L"用户[王小明]"}, {}, {}},
        {"phone", L"+49 30 12345", {L"[+49 30 12345]", L"[030 12345]", L"Tel.[030/12345]", L"[0049 30 12345]", L"[3012345]"},
         {L"[12345]"}, {L"WDB96340313012345", L"FIN: WDB96340313012345", L"112345", L"123456", L"9123450"}},
        {"phone", L"+43 2236 123", {L"[02236 123]", L"[+43 2236 123]"}, {L"[2236]", L"[123]"}, {L"A0042236123", L"122360", L"1234"}},
        {"fax", L"+49 1446 4502", {L"[+49 1446 4502]", L"[014464502]"}, {L"[4502]", L"[1446]"},
         {L"0014464502", L"-s:0014464502", L"QZ-Sachnummer 0014464502"}},
        // The extension behind any one word: the word is the answer's.
        {"phone", L"+49 711 4471-60",
         {L"[0711 4471-60]", L"[0711 447160]", L"Tel. [+49 711 4471 60]", L"[0711 4471] ext. [60]", L"Tel. [711/4471] App [60]"},
         {L"[4471]", L"[711]", L"0711 [4471] ext. 601", L"10711 [4471] ext. 60"}, {L"A0007114471", L"4471604", L"27114"}},
        {"phone", L"+49 711 4471\u201360", {L"[0711 447160]", L"[711 4471-60]", L"[+49 711 4471\u201360]"}, {}, {L"A0007114471"}},
        {"email", L"erika.muster@harvel.example", {L"[erika.muster@harvel.example]", L"[ERIKA MUSTER HARVEL EXAMPLE]"},
         {L"Frau [Erika]", L"[example]"}, {L"Erikas", L"Musterhaus", L"examples", L"harvelo"}},
    };
    return rows;
}

std::wstring Text(const Pieces& pieces) {
    std::wstring text;
    for (const Piece& piece : pieces) text += piece.text;
    return text;
}

std::wstring Copy(const Piece& piece) {
    std::wstring copy = piece.text;
    for (wchar_t& ch : copy) {
        if (piece.shown == Shown::Masked || (piece.shown == Shown::LettersMasked && secret_spelling::IsAlnum(ch))) ch = L'*';
    }
    return copy;
}

}  // namespace sweep

TEST(AnswerLogCopy, MasksASecretsFormsAsTokensAndNoCharacterInsideLongerRuns) {
    using namespace sweep;
    for (const Row& row : Rows()) {
        for (const bool carried : {true, false}) {
            for (const Place& place : kPlaces) {
                Pieces forms;
                const auto put = [&](const std::vector<std::wstring>& texts, Shown secret) {
                    for (const std::wstring& text : texts) {
                        const Pieces form = Form(text, secret);
                        // Markup inside a longer run may end a token there: only a masked form is split by it.
                        if (place.markup && secret == Shown::AsItIs) continue;
                        Put(form, place, forms);
                    }
                };
                put(row.spellings, Shown::LettersMasked);
                put(row.runs, carried ? Shown::LettersMasked : Shown::AsItIs);
                put(row.inside, Shown::AsItIs);
                Pieces answer = {{L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><fennik><response><status>0</status>", Shown::AsItIs}};
                answer.insert(answer.end(), forms.begin(), forms.end());
                if (carried) {
                    answer.push_back({L"<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"" + W(row.id) + L"\">", Shown::AsItIs});
                    answer.push_back({row.value, Shown::Masked});
                    answer.push_back({L"</data></responseData>", Shown::AsItIs});
                }
                answer.insert(answer.end(), forms.begin(), forms.end());
                answer.push_back({L"</response></fennik>", Shown::AsItIs});

                afx::ForgetJobSecrets();
                if (!carried) afx::AddJobSecret(row.value);
                const std::wstring copy = AnswerLogCopy(win32::WideToUtf8(Text(answer)));
                const std::string name = win32::WideToUtf8(row.value) + (carried ? " carried " : " known ") + place.name;
                ASSERT_EQ(copy.size(), Text(answer).size()) << name << "\n" << win32::WideToUtf8(copy);
                std::size_t at = 0;
                for (const Piece& piece : answer) {
                    EXPECT_EQ(win32::WideToUtf8(copy.substr(at, piece.text.size())), win32::WideToUtf8(Copy(piece)))
                        << name << ": " << win32::WideToUtf8(piece.text);
                    at += piece.text.size();
                }
            }
        }
    }
    afx::ForgetJobSecrets();
}

// An answer is read in the encoding it declares, a code page beyond Windows-1252 or UTF-16 behind
// its byte-order mark: the user's name is its letters, and no spelling of it stands in the copy
// or, later, in a line of the log.
TEST(ReadAnswer, AnAnswerIsReadInTheEncodingItDeclares) {
    const auto utf16 = [](const std::wstring& text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const wchar_t ch : text) {
            const char high = static_cast<char>((ch >> 8) & 0xFF), low = static_cast<char>(ch & 0xFF);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    const auto answer = [](const std::string& declaration, const std::string& name) {
        return declaration + "<fennik><response><status>0</status><m>" + name + "</m><responseData id=\"1\" type=\"userData\">"
               "<data type=\"string\" id=\"userName\">" + name + "</data></responseData></response></fennik>";
    };
    const std::wstring wideAnswer = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><fennik><response><status>0</status><m>ИВАНОВ</m>"
                                    L"<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userName\">Иванов</data>"
                                    L"</responseData></response></fennik>";
    const struct {
        const char* name;
        std::string answer;
        std::wstring userName;
    } cases[] = {
        {"Latin9", answer("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", "\xB4ofka \xA6imon"), L"Žofka Šimon"},
        {"Latin2", answer("<?xml version='1.0' encoding='iso-8859-2'?>", "\xA3ukasz"), L"Łukasz"},
        {"Windows1251", answer("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "\xC8\xE2\xE0\xED\xEE\xE2"), L"Иванов"},
        {"Utf16LittleEndian", utf16(wideAnswer, true), L"Иванов"},
        {"Utf16BigEndian", utf16(wideAnswer, false), L"Иванов"},
        {"EbcdicOnAsciiBytes", answer("<?xml version=\"1.0\" encoding=\"ibm-037\"?>", "Iwanow"), L"Iwanow"},
    };
    for (const auto& c : cases) {
        afx::ForgetJobSecrets();
        const AnswerReading reading = ReadAnswer(c.answer);
        ASSERT_TRUE(reading.whole) << c.name << ": " << win32::WideToUtf8(reading.logCopy);
        EXPECT_EQ(reading.user.userName, c.userName) << c.name;
        EXPECT_EQ(UnicodeSecretIn(reading.logCopy, c.userName), L"") << c.name << ": " << win32::WideToUtf8(reading.logCopy);
        const std::wstring line = L"Schlüssel für " + secret_spelling::Upper(c.userName);
        EXPECT_EQ(UnicodeSecretIn(afx::MaskJobSecrets(line), c.userName), L"") << c.name;
    }
    afx::ForgetJobSecrets();
}

// An answer whose bytes are no UTF-8 is read in the code page, whatever it declares.
TEST(ReadAnswer, BytesThatAreNoUtf8AreReadInTheCodePage) {
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"}) {
        const AnswerReading reading = ReadAnswer(std::string(declaration) +
                                                 "<r><response><status>0</status><responseData id=\"1\" type=\"userData\">"
                                                 "<data type=\"string\" id=\"userName\">Stra\xDF" "er</data></responseData></response></r>");
        ASSERT_TRUE(reading.whole) << declaration;
        EXPECT_EQ(reading.user.userName, L"Straßer") << declaration;
    }
    afx::ForgetJobSecrets();
}

}  // namespace
