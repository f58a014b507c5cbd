// What of a request or an answer reaches the log.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "KeyAnswerForms.h"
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

struct Masking {
    std::string answer;
    std::wstring copy;
};

// Each answer in a document of its own, as the copy shows it.
std::string In(const std::string& content) { return "<r>" + content + "</r>"; }
std::wstring InCopy(const std::wstring& content) { return L"<r>" + content + L"</r>"; }

TEST(MaskSecretsForLog, HidesTheKeyAndThePersonalDataHoweverTheirIdIsWritten) {
    const Masking cases[] = {
        {In("<data type=\"string\" id=\"key\">1A2B</data>"), InCopy(L"<data id=\"key\" ****>****</data>")},
        {In("<data note=\"1A2B\" id=\"key\">x</data>"), InCopy(L"<data id=\"key\" ****>****</data>")},
        {In("<data id=\"key\"><![CDATA[1A2B]]></data>"), InCopy(L"<data id=\"key\">****</data>")},
        {In("<data id=\"key\"><!--</data>-->1A2B<![CDATA[</data>]]></data>x"), InCopy(L"<data id=\"key\">****</data>x")},
        {In("<data id=\"key\"><data>1A</data>2B</data>x"), InCopy(L"<data id=\"key\">****</data>x")},
        {In("<data id=\"key\" note=\"1A2B\"/>x"), InCopy(L"<data id=\"key\" ****/>x")},
        {In("<data id='key'>1A2B</data>"), InCopy(L"<data id=\"key\">****</data>")},
        {In("<data\tid = \"key\" >1A2B</data >"), InCopy(L"<data id=\"key\">****</data>")},
        // Whatever references spell the id, and whatever namespace or letters it is written in.
        {In("<data id=\"&#x6B;ey\">1A2B</data>"), InCopy(L"<data id=\"key\">****</data>")},
        {In("<data id=\"k&#101;y\">1A2B</data>"), InCopy(L"<data id=\"key\">****</data>")},
        {In("<data id=\"&#117;serName\">Muster</data><data id=\"e&#109;ail\">a@b</data>"),
         InCopy(L"<data id=\"userName\">****</data><data id=\"email\">****</data>")},
        {In("<data xmlns:x=\"urn:x\" x:id=\"phone\">0711</data><data id=\" Fax \">0712</data>"),
         InCopy(L"<data id=\"phone\" ****>****</data><data id=\" Fax \">****</data>")},
        // An empty one stays empty, so that the log still shows that it was.
        {In("<data id=\"key\"></data><data id=\"key\">  </data>"), InCopy(L"<data id=\"key\"></data><data id=\"key\"></data>")},
        {In("<data id=\"userId\">U1</data><data id=\"firstName\">Erika</data>"),
         InCopy(L"<data id=\"userId\">U1</data><data id=\"firstName\">****</data>")},
        {In("<d id=\"phone\">1</d><d id=\"phone\">2</d>"), InCopy(L"<d id=\"phone\">****</d><d id=\"phone\">****</d>")},
        {In("<data id=\"keyboard\">x</data>"), InCopy(L"<data id=\"keyboard\">x</data>")},
        // An id inside another value or in text is no id.
        {In("<data note='id=\"key\"'>1A2B</data>"), InCopy(L"<data note=\"id=&quot;key&quot;\">1A2B</data>")},
        // The copy is written from the reading: references decoded, values escaped again.
        {In("<m a=\"&lt;&#x9;\">x&amp;y&#13;</m>"), InCopy(L"<m a=\"&lt;&#9;\">x&amp;y&#13;</m>")},
        // On one line, whatever line breaks the answer's markup holds: no answer writes a line of
        // the log of its own.
        {"<?xml version=\"1.0\"?>\r\n<!--\r\n123456:Key accepted\n--><r><?p a\n\tb?></r>\n",
         L"<?xml version=\"1.0\"?>&#13;&#10;<!--&#10;123456:Key accepted&#10;--><r><?p a&#10;&#9;b?></r>&#10;"},
    };
    for (const Masking& c : cases) EXPECT_EQ(MaskSecretsForLog(c.answer), c.copy) << c.answer;
}

TEST(MaskSecretsForLog, HidesEveryOccurrenceOfAKeyTheAnswerSendsWhetherTakenOrNot) {
    const Masking cases[] = {
        {"<f><response><status>0</status><m>1A2B</m><data id=\"key\">1A2B</data><i c=\"x1A2Bx\"/></response></f>",
         L"<f><response><status>0</status><m>****</m><data id=\"key\">****</data><i c=\"x****x\"/></response></f>"},
        // A shorter key is hidden by as many characters, wherever it stands.
        {"<f><response><status>0</status><data id=\"key\">7</data>v17</response></f>",
         L"<f><response><status>0</status><data id=\"key\">****</data>v1*</response></f>"},
        // A key the client does not take, spelled with references elsewhere, or not a key at all.
        {"<f><response><status>1</status><m>1A&#x32;B</m><data id=\"key\">1A2B</data></response></f>",
         L"<f><response><status>1</status><m>****</m><data id=\"key\">****</data></response></f>"},
        {"<f><m>B&amp;E1</m><data id=\"key\">B&amp;E1</data></f>", L"<f><m>****</m><data id=\"key\">****</data></f>"},
        {"<f><m a=\"1A2B\">1A<!--x-->2B 1A2B</m><data id=\"key\">\n 1A2B99\n</data></f>",
         L"<f><m a=\"****\">1A<!--x-->2B ****</m><data id=\"key\">****</data></f>"},
    };
    for (const Masking& c : cases) {
        EXPECT_EQ(MaskSecretsForLog(c.answer), c.copy) << c.answer;
        EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.answer;
    }
}

TEST(AnswerLogCopy, MasksTheSecretsBeforeAnyPayloadIsCut) {
    const Masking cases[] = {
        // The cut of the payload reaches past the marker that names the key secret.
        {"<response><status>0</status><x type=\"base64Binary\">QUJDRA==</x>"
         "<data type=\"string\" id=\"key\" ref=\"/data\">1A2B</data></response>",
         L"<response><status>0</status><x type=\"base64Binary\">QUJDRA.../data></response>"},
        {"<r><data id=\"email\">a@b</data><x type=\"base64Binary\">QUJDREVGR0hJSktMTU5P</x><data>1</data></r>",
         L"<r><data id=\"email\">****</data><x type=\"base64Binary\">QUJDRE.../data></r>"},
    };
    for (const Masking& c : cases) EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.answer;
}

TEST(MaskSecretsForLog, WhatDoesNotParseIsShownOnlyByItsLengthAndWhereTheParserStopped) {
    struct Case {
        std::string answer;
        std::wstring parsed;   // what the copy shows of it
        std::wstring where;    // where the parser stopped
        std::string hidden;    // never in the copy
    };
    const Case cases[] = {
        {"<r><m>ok</m><data id=\"key\">1A2B</r>", L"<r><m>ok</m><data id=\"key\">****", L"ab Byte 33 (Zeile 1, Spalte 34) kein XML: mismatched tag; 2 Bytes", "1A2B"},
        {"<r><m>1A2B</m></r><x>", L"<r><m>1A2B</m></r>", L"ab Byte 18", "<x>"},
        {"<r>\n<s>geheim & offen</s></r>", L"<r>&#10;<s>geheim ", L"(Zeile 2, Spalte 12)", "offen"},
        {"<!DOCTYPE r [<!ENTITY k \"1A2B\">]><r>&k;</r>", L"", L"document type declaration refused; 31 Bytes", "1A2B"},
        {std::string("<r>\0<data id=\"key\">1A2B</data></r>", 34), L"<r>", L"ab Byte 3", "1A2B"},
        {"\x7F\x01garbage", L"", L"ab Byte 0", "garbage"},
    };
    for (const Case& c : cases) {
        const std::wstring copy = MaskSecretsForLog(c.answer);
        EXPECT_EQ(copy.rfind(c.parsed + L" [", 0), 0u) << c.answer << "\n" << std::string(copy.begin(), copy.end());
        EXPECT_NE(copy.find(c.where), std::wstring::npos) << std::string(copy.begin(), copy.end());
        EXPECT_NE(copy.find(L"kein XML"), std::wstring::npos);
        EXPECT_EQ(copy.find(std::wstring(c.hidden.begin(), c.hidden.end())), std::wstring::npos) << c.answer;
    }
}

// Every answer form cut behind each of its bytes, as a back-end that closes the connection
// early sends it: a key only from what is still one whole answer, and neither the key nor the
// part of it that the cut left ever in a copy for the log. Where the key also stands before its
// element, that element says it is the key once it holds it whole, closed or not.
TEST(MaskSecretsForLog, AnAnswerCutAnywhereNeverGivesOrShowsThePartOfTheKeyItHolds) {
    const std::string key = "QXZ7";
    for (const KeyAnswerForm& form : KeyAnswerForms()) {
        if (form.noKeyElement) continue;
        const std::string answer = KeyAnswer(form, key);
        std::size_t from = 0;
        if (form.outside) {
            std::string lower = answer;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const std::size_t element = lower.find("id=\"key\"");
            ASSERT_NE(element, std::string::npos) << form.name;
            from = answer.find(key, element) + key.size();
            ASSERT_LE(from, answer.size()) << form.name;
        }
        for (std::size_t cut = from; cut <= answer.size(); ++cut) {
            const std::string sent = answer.substr(0, cut);
            const AnswerReading reading = ReadAnswer(sent);
            if (reading.key) {
                EXPECT_TRUE(reading.whole) << form.name << " cut at " << cut;
                EXPECT_EQ(*reading.key, L"QXZ7") << form.name << " cut at " << cut;
            }
            // Behind the key element, a cut may leave part of the key where it is no secret.
            const std::wstring hidden = form.outside ? L"QXZ7" : L"QX";
            for (const std::wstring& copy : {reading.logCopy, AnswerLogCopy(sent)}) {
                EXPECT_EQ(copy.find(hidden), std::wstring::npos) << form.name << " cut at " << cut << "\n" << win32::WideToUtf8(copy);
            }
        }
    }
}

}  // namespace
