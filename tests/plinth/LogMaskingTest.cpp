// What of a request or an answer reaches the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "plinth/LogMasking.h"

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

TEST(MaskSecretsForLog, HidesTheKeyAndThePersonalDataButKeepsTheLine) {
    struct Case {
        std::string text;
        std::string masked;
    };
    const Case cases[] = {
        {"<data type=\"string\" id=\"key\">1A2B</data>", "<data type=\"string\" id=\"key\">****</data>"},
        // Every attribute but the id and the data type, and the whole content, whatever markup it holds.
        {"<data type=\"string\" id=\"key\" note=\"1A2B\">1A2B</data>", "<data type=\"string\" id=\"key\" ****>****</data>"},
        {"<data note=\"1A2B\" id=\"key\">x</data>", "<data **** id=\"key\">****</data>"},
        {"<data id=\"key\"><![CDATA[1A2B]]></data>", "<data id=\"key\">****</data>"},
        {"<data id=\"key\"><!--x-->1A2B</data>", "<data id=\"key\">****</data>"},
        {"<data id=\"key\"><!--</data>-->1A2B<![CDATA[</data>]]></data>x", "<data id=\"key\">****</data>x"},
        {"<data id=\"key\"><data>1A</data>2B</data>x", "<data id=\"key\">****</data>x"},
        {"<data id=\"key\" note=\"a>b\">1A2B</data>", "<data id=\"key\" ****>****</data>"},
        {"<data id=\"key\" note=\"1A2B\"/>x", "<data id=\"key\" ****/>x"},
        // Any quotes, blanks around the "=", the attribute inside another value or in text.
        {"<data id='key'>1A2B</data>", "<data id='key'>****</data>"},
        {"<data id = \"key\">1A2B</data>", "<data id = \"key\">****</data>"},
        {"<data\tid=key>1A2B</data>", "<data\tid=key>****</data>"},
        {"<data note='id=\"key\"'>1A2B</data>", "<data ****id=\"key\"****>****</data>"},
        {"<a>id=\"key\">1A2B</a>x", "<a>id=\"key\">****x"},
        {"<data id=\"key\">x</data 1A2B>", "<data id=\"key\">****</data ****>"},
        {"<data id=\"email\"><![CDATA[a@b]]></data>", "<data id=\"email\">****</data>"},
        {"<data id=\"key\"></data>", "<data id=\"key\"></data>"},
        {"<data id=\"userId\">U1</data><data id=\"userName\">Muster</data><data id=\"email\">a@b</data>",
         "<data id=\"userId\">U1</data><data id=\"userName\">****</data><data id=\"email\">****</data>"},
        {"<d id=\"phone\">1</d><d id=\"phone\">2</d>", "<d id=\"phone\">****</d><d id=\"phone\">****</d>"},
        // A value without an end is masked to the end of the text; a marker without ">" stays.
        {"<data id=\"fax\">0711", "<data id=\"fax\">****"},
        {"id=\"key\"", "id=\"key\""},
        {"<data id=\"keyboard\">x</data>", "<data id=\"keyboard\">x</data>"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecretsForLog(c.text), c.masked) << c.text;
}

TEST(AnswerLogCopy, MasksTheSecretsBeforeAnyPayloadIsCut) {
    struct Case {
        std::string answer;
        std::string copy;
    };
    const Case cases[] = {
        // The cut of the payload reaches past the marker that names the key secret.
        {"<response><status>0</status><x type=\"base64Binary\">QUJDRA==</x>"
         "<data type=\"string\" id=\"key\" ref=\"/data\">1A2B</data></response>",
         "<response><status>0</status><x type=\"base64Binary\">QUJDRA.../data></response>"},
        // A payload that holds the marker itself.
        {"<x type=\"base64Binary\">id=\"key\">QUJDREVGR0hJSktMTU5P</data>",
         "<x type=\"base64Binary\">id=\"key\">****"},
        {"<data id=\"email\">a@b</data><x type=\"base64Binary\">QUJDREVGR0hJSktMTU5P</data>",
         "<data id=\"email\">****</data><x type=\"base64Binary\">QUJDRE.../data>"},
        {std::string("<data id=\"key\">1A2B</data>\0<data id=\"key\">9F9F", 46), "<data id=\"key\">****</data>"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.answer;
}

TEST(AnswerLogCopy, HidesEveryOccurrenceOfTheKeyTheClientTakes) {
    struct Case {
        std::string answer;
        std::string copy;
    };
    const Case cases[] = {
        {"<response><status>0</status><m>1A2B</m><data id=\"key\">1A2B</data><i c=\"x1A2Bx\"/></response>",
         "<response><status>0</status><m>****</m><data id=\"key\">****</data><i c=\"x****x\"/></response>"},
        // A shorter key is hidden by as many characters, wherever it stands.
        {"<response><status>0</status><data id=\"key\">7</data>v17</response>",
         "<response><status>0</status><data id=\"key\">****</data>v1*</response>"},
        // A key the client does not take is hidden where its element stands.
        {"<response><status>1</status><m>1A2B</m><data id=\"key\">1A2B</data></response>",
         "<response><status>1</status><m>1A2B</m><data id=\"key\">****</data></response>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerLogCopy(c.answer), c.copy) << c.answer;
        EXPECT_EQ(MaskSecretsForLog(c.answer), c.copy) << c.answer;
    }
}

TEST(MaskSecretsForLog, AnAnswerOfEndlessSecretElementsIsHiddenFromTheFirstOnInLinearTime) {
    std::string answer = "<response>";
    while (answer.size() < 999000) answer += "<data id=\"key\"><a x='";
    const auto started = std::chrono::steady_clock::now();
    const std::string copy = MaskSecretsForLog(answer);
    // A scan that starts again at every element takes hours here; a linear one a second at
    // most, or a few under a sanitizer on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(copy, "<response>****");
}

}  // namespace
