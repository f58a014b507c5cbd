// The preparatory answers (release information, maintenance state, user data) as the parser
// reads them: only the response's own first status counts, as a number, and the values come
// decoded from their own elements, whatever else the answer holds.
#include <gtest/gtest.h>

#include <string>

#include "PlinthFixture.h"
#include "plinth/PlinthApp.h"

namespace {

// The release block (schema name fennik_v21.xsd) and the user block (userId U1) that every status
// case puts behind its status. Whether a check filled these two values shows whether it accepted
// the status in front of them.
const std::string kBlocks =
    "<responseData id=\"1\" type=\"releaseMetaData\"><data type=\"string\" id=\"ascReleaseVersion\">2.1</data>"
    "<data type=\"string\" id=\"xmlSchemaVersion\">1.0</data><data type=\"string\" id=\"xmlSchemaName\">fennik_v21.xsd</data>"
    "</responseData><responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">U1</data></responseData>";

// Wraps a response in the XML declaration, a fennik root with an empty header and a response
// element. With cut set, the closing response and fennik tags are left off, so the document ends
// inside the response.
std::string Answer(const std::string& response, bool cut = false) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/>\n<response>" + response;
    return cut ? head : head + "</response></fennik>";
}

// The global client with the answer in its receive buffer, as an exchange leaves it.
CPlinthApp& Received(const std::string& answer) {
    // Each call resets the one global client's exchange and user data, so every check in a case
    // starts from the same received answer and sees nothing a previous check left behind.
    CPlinthApp& app = PlinthApp();
    app.m_pLogFile = nullptr;
    app.ResetExchange();
    app.m_UserData = {};
    EXPECT_TRUE(app.AppendReceived(answer.data(), static_cast<int>(answer.size())));
    // The second call hands over one byte, the literal's terminating zero, with the third argument
    // set, after the answer's own bytes.
    EXPECT_TRUE(app.AppendReceived("", 1, true));
    return app;
}

// passes is what both CheckResponse_DBLVersion and CheckResponse_UID must return, 1 or 0. The test
// also expects their values only when it is 1.
struct StatusCase {
    const char* name;
    std::string status;   // what stands in the response before its blocks
    int passes;           // the release and user-data checks
    int online;           // the online flag the maintenance check sets; -1: the check fails
    bool cut = false;     // the answer ends inside its response
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class PreparatoryStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PreparatoryStatus, IsTheResponsesOwnFirstStatusReadAsANumber) {
    const StatusCase& c = GetParam();
    const std::string answer = Answer(c.status + kBlocks, c.cut);
    ReleaseMetaData release;
    // On a rejected status the release stays as constructed, so the next line expects an empty
    // schema name rather than fennik_v21.xsd.
    EXPECT_EQ(Received(answer).CheckResponse_DBLVersion(release), c.passes);
    EXPECT_EQ(release.xmlSchemaName, CString(c.passes ? L"fennik_v21.xsd" : L""));
    CPlinthApp& app = Received(answer);
    EXPECT_EQ(app.CheckResponse_UID(), c.passes);
    EXPECT_EQ(app.m_UserData.userId, CString(c.passes ? L"U1" : L""));
    // Seven is neither 0 nor 1, so a check that writes the online flag is seen doing it. With
    // online -1 the check must return 0 and the flag is not looked at.
    Received(answer).m_nOnline = 7;
    EXPECT_EQ(PlinthApp().CheckResponse_MaintenanceData(), c.online >= 0 ? 1 : 0);
    if (c.online >= 0) {
        EXPECT_EQ(PlinthApp().m_nOnline, c.online);
    }
    // Leaves the global client empty for the next case and the other suites.
    PlinthApp().ResetExchange();
}

// Only a status that XML decodes to a plain decimal zero passes, optionally with surrounding
// blanks or a plus sign. 0.0, 0x0, an Arabic-Indic digit or a leading no-break space do not. A
// status in a comment, CDATA, a nested element or a later response is ignored. An answer that is
// not well-formed (cut short, undefined entity, reference to character 1) makes even the
// maintenance check fail. Any other first status lets that check succeed with the flag at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, PreparatoryStatus,
    ::testing::Values(StatusCase{"Zero", "<status>0</status>", 1, 1}, StatusCase{"ZeroWithAttributes", "<status code=\"0\">0</status>", 1, 1},
                      StatusCase{"ZeroAmidBlanksAndLines", "<status>\n  0\r\n</status>", 1, 1},
                      StatusCase{"ZeroWithCommentsAround", "<!--7--><status><!--7-->0<!--7--></status>", 1, 1},
                      StatusCase{"MinusOne", "<status>-1</status>", 0, 0}, StatusCase{"SevenBehindABlank", "<status> 7</status>", 0, 0},
                      StatusCase{"TenStartingWithOne", "<status>10</status>", 0, 0},
                      StatusCase{"NoNumber", "<status>x</status>", 0, 0}, StatusCase{"Empty", "<status/>", 0, 0},
                      StatusCase{"HoldingAnElement", "<status>0<b/></status>", 0, 0},
                      StatusCase{"ZeroInACommentBeforeSeven", "<!--<status>0</status>--><status>7</status>", 0, 0},
                      StatusCase{"ZeroInCdataBeforeSeven", "<i><![CDATA[<status>0</status>]]></i><status>7</status>", 0, 0},
                      StatusCase{"ZeroNestedBeforeSeven", "<i><status>0</status></i><status>7</status>", 0, 0},
                      StatusCase{"SevenBeforeZero", "<status>7</status><status>0</status>", 0, 0},
                      StatusCase{"OnlyANestedZero", "<i><status>0</status></i>", 0, -1}, StatusCase{"None", "", 0, -1},
                      StatusCase{"ZeroInASecondResponse", "<status>7</status></response><response><status>0</status>", 0, 0},
                      StatusCase{"ZeroInAnAnswerCutShort", "<status>0</status>", 0, -1, true},
                      StatusCase{"ZeroBehindAnUndefinedEntity", "&nbsp;<status>0</status>", 0, -1},
                      StatusCase{"ZeroAsAReference", "<status>&#48;</status>", 1, 1},
                      StatusCase{"ZeroInCdata", "<status><![CDATA[0]]></status>", 1, 1},
                      StatusCase{"ZeroWithASign", "<status>+0</status>", 1, 1},
                      StatusCase{"ZeroPointZero", "<status>0.0</status>", 0, 0},
                      StatusCase{"HexadecimalZero", "<status>0x0</status>", 0, 0},
                      StatusCase{"ArabicIndicZero", "<status>&#x660;</status>", 0, 0},
                      StatusCase{"ZeroAfterANonBreakingSpace", "<status>&#xA0;0</status>", 0, 0},
                      StatusCase{"ZeroInANestedResponse", "<status>7</status><response><status>0</status></response>", 0, 0},
                      StatusCase{"ZeroBehindAnInvalidReference", "<status>0</status><i>&#1;</i>", 0, -1}),
    [](const auto& param) { return std::string(param.param.name); });

// Each case gives the release blocks behind a status of 0 and the schema name and version the
// release check must return.
struct ValueCase {
    const char* name;
    std::string response;
    const wchar_t* schemaName;   // the chosen release's, or the user's name
    const wchar_t* version;      // the chosen release's ascReleaseVersion, or the user's e-mail
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class PreparatoryReleaseValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PreparatoryReleaseValues, AreTheDecodedTextsOfTheirOwnElements) {
    const ValueCase& c = GetParam();
    ReleaseMetaData release;
    // The status is zero in every case, so the release check always returns 1 and only the chosen
    // values differ.
    EXPECT_EQ(Received(Answer("<status>0</status>" + c.response)).CheckResponse_DBLVersion(release), 1);
    EXPECT_EQ(release.xmlSchemaName, CString(c.schemaName));
    EXPECT_EQ(release.ascReleaseVersion, CString(c.version));
    PlinthApp().ResetExchange();
}

// A releaseMetaData block with the given id, version and schema name and no xmlSchemaVersion
// element.
std::string Release(const std::string& id, const std::string& version, const std::string& name) {
    return "<responseData id=\"" + id + "\" type=\"releaseMetaData\"><data type=\"string\" id=\"ascReleaseVersion\">" + version +
           "</data><data type=\"string\" id=\"xmlSchemaName\">" + name + "</data></responseData>";
}

// Entities and character references are decoded and CDATA is taken literally. Blanks and line
// breaks around a value are trimmed, as PrettyPrinted expects p.xsd, while a decoded line break
// inside it stays. Attribute order and quote style do not matter. AsSent expects 1.10 over a later
// 1.9, so the versions are not ranked as text, where 1.9 would come out above 1.10.
INSTANTIATE_TEST_SUITE_P(
    Answers, PreparatoryReleaseValues,
    ::testing::Values(
        ValueCase{"AsSent", Release("1", "1.10", "a.xsd") + Release("2", "1.9", "b.xsd"), L"a.xsd", L"1.10"},
        ValueCase{"AnEntity", Release("1", "1.0", "fen&amp;nik_v10.xsd"), L"fen&nik_v10.xsd", L"1.0"},
        ValueCase{"CharacterReferences", Release("1", "2&#46;1", "f&#x65;nnik.xsd"), L"fennik.xsd", L"2.1"},
        ValueCase{"Cdata", Release("1", "<![CDATA[3.0]]>", "<![CDATA[a<b.xsd]]>"), L"a<b.xsd", L"3.0"},
        ValueCase{"PrettyPrinted", Release("1", "\n    2.0\n  ", "\n    p.xsd\n  "), L"p.xsd", L"2.0"},
        ValueCase{"AttributesInAnotherOrder",
                  "<responseData type='releaseMetaData' id='1'><data id='ascReleaseVersion' type='string'>4.0</data>"
                  "<data id='xmlSchemaName' type='string'>o.xsd</data></responseData>",
                  L"o.xsd", L"4.0"},
        // What stands in comments, in other blocks or in a second response never counts.
        ValueCase{"ACommentedHigherRelease",
                  "<!--" + Release("2", "9.9", "evil.xsd") + "-->" + Release("1", "1.0", "a.xsd") +
                      "<responseData id=\"2\" type=\"releaseMetaData\"><!--<data type=\"string\" id=\"ascReleaseVersion\">9.0</data>-->"
                      "</responseData>",
                  L"a.xsd", L"1.0"},
        ValueCase{"AHigherReleaseInASecondResponse",
                  Release("1", "1.0", "a.xsd") + "</response><response><status>0</status>" + Release("2", "9.9", "evil.xsd"),
                  L"a.xsd", L"1.0"},
        ValueCase{"ANestedHigherRelease", Release("1", "1.0", "a.xsd") + "<i>" + Release("2", "9.9", "evil.xsd") + "</i>", L"a.xsd",
                  L"1.0"},
        // A value that holds an element is no value; a reference to a character XML allows is.
        ValueCase{"AHigherVersionHoldingAnElement", Release("1", "1.0", "a.xsd") + Release("2", "9<b/>.9", "evil.xsd"), L"a.xsd",
                  L"1.0"},
        ValueCase{"ALineBreakReference", Release("1", "1.0", "a&#10;b.xsd"), L"a\nb.xsd", L"1.0"}),
    [](const auto& param) { return std::string(param.param.name); });

// The block in the comment is ignored. The first real userData block is read with its attributes
// in either order. The reference in U&#52;7 is decoded and the surrounding blanks trimmed to give
// U47.
TEST(PreparatoryUserData, AreTheDecodedTextsOfTheFirstUserBlockOfTheResponse) {
    const std::string answer = Answer(
        "<status>0</status><!--<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">X</data></responseData>-->"
        "<responseData type=\"userData\" id=\"1\">\n  <data type=\"string\" id=\"userId\">\n    U&#52;7\n  </data>"
        "<data id=\"userName\" type=\"string\">M&amp;M</data><data type=\"string\" id=\"email\"><![CDATA[a<b@c]]></data>"
        "<data type=\"number\" id=\"phone\">1</data></responseData>"
        "<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"fax\">2</data></responseData>");
    CPlinthApp& app = Received(answer);
    // Preset so the expectations below show that a number-typed phone element and a fax that is
    // only in a second userData block leave these fields untouched.
    app.m_UserData.phone = L"???";
    app.m_UserData.fax = L"???";
    EXPECT_EQ(app.CheckResponse_UID(), 1);
    EXPECT_EQ(app.m_UserData.userId, CString(L"U47"));
    EXPECT_EQ(app.m_UserData.userName, CString(L"M&M"));
    EXPECT_EQ(app.m_UserData.email, CString(L"a<b@c"));
    EXPECT_EQ(app.m_UserData.phone, CString(L"???"));
    EXPECT_EQ(app.m_UserData.fax, CString(L"???"));
    app.ResetExchange();
}

// A release text that the back-end wrote with references goes into the later requests as
// the text it is, escaped once; a version that is no version stays out of their declaration.
class PreparatorySequence : public PlinthTest {};

TEST_F(PreparatorySequence, ReleaseValuesAreDecodedBeforeTheyGoIntoTheRequests) {
    // The version 7&#46;3 decodes to 7.3. The schema version decodes to a text holding a quote,
    // question mark and angle brackets, which must not reach the request's XML declaration. The
    // schema name decodes to fen&nik_v10.xsd.
    m_backend.server().SetAnswer(
        backend::RequestKind::ReleaseInfo,
        Answer("<status>0</status><responseData id=\"1\" type=\"releaseMetaData\">"
               "<data type=\"string\" id=\"ascReleaseVersion\">7&#46;3</data>"
               "<data type=\"string\" id=\"xmlSchemaVersion\">1.0\"?&gt;&lt;x</data>"
               "<data type=\"string\" id=\"xmlSchemaName\">fen&amp;nik_v10.xsd</data></responseData>"));
    KeyRecord record;
    // The order the steps run in: create the client, build the key-calculation document, send it,
    // then destroy the client.
    ASSERT_EQ(Create(), 1);
    ASSERT_EQ(PlinthCreateXMLData_KeyCalculation(record.get()), 1);
    ASSERT_EQ(PlinthSendXMLData_KeyCalculation_ToDBL(record.get()), 1);
    PlinthDestroyDLL();
    const std::string request = m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation).at(0);
    // A starts-with test: rfind from position 0 can only match at 0. The declaration carries the
    // plain 1.0 and not the decoded schema version.
    EXPECT_EQ(request.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ", 0), 0u) << request;
    // The decoded ampersand is escaped exactly once, not left as sent and not escaped twice into
    // &amp;amp;.
    EXPECT_NE(request.find("xsi:noNamespaceSchemaLocation=\"fen&amp;nik_v10.xsd\""), std::string::npos) << request;
    EXPECT_NE(request.find("<header version=\"7.3\" testMode=\"false\">"), std::string::npos) << request;
}

}  // namespace
