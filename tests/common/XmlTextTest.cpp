// The one way values are written into XML documents.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Xml11Chars.h"
#include "XmlReadBack.h"
#include "textlib/XmlText.h"
#include "win32/CodePage.h"

namespace {

TEST(XmlDeclarationVersion, IsAVersionOfXml10OrElse10) {
    const struct {
        std::wstring value;
        std::wstring written;
    } cases[] = {
        {L"1.0", L"1.0"}, {L"1.1", L"1.1"}, {L"1.10", L"1.10"},
        // No other form is a version that every reader takes.
        {L"2.0", L"1.0"}, {L"01.0", L"1.0"}, {L"1.", L"1.0"}, {L"1", L"1.0"}, {L"1.0 ", L"1.0"}, {L"1.0\"?><x", L"1.0"},
        {L"", L"1.0"}, {L"ERROR", L"1.0"}, {L"1.\u0661", L"1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlDeclarationVersion(c.value), c.written) << testing::PrintToString(c.value);
}

// What a reader gets back of a character: itself, but for the C0 controls XML 1.0 cannot hold
// and the characters no version holds ("?"), and a file name's byte that is no UTF-8 (its
// Windows-1252 character). Written from the two versions' character productions.
wchar_t ReadBackOf(wchar_t given) {
    const wchar_t ch = win32::TextChar(given);
    const auto c = static_cast<char32_t>(ch);
    const bool both = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                      (c >= 0x10000 && c <= 0x10FFFF);
    return both ? ch : L'?';
}

// Every character of the basic plane and samples beyond, as element text and as attribute
// value, in a document that declares 1.0 and one that declares 1.1: Expat reads each back as
// it was given, and the 1.1 document keeps the rules of 1.1.
TEST(XmlEscaped, EveryCharacterReadsBackTheSameUnderBothVersions) {
    std::vector<wchar_t> characters;
    for (wchar_t ch = 0; ch < 0x10000; ++ch) characters.push_back(ch);
    for (const wchar_t ch : {0x10000, 0x1F600, 0x10FFFF, 0x110000, 0x7FFFFFFF}) characters.push_back(ch);
    constexpr std::size_t kPerDocument = 512;
    for (std::size_t first = 0; first < characters.size(); first += kPerDocument) {
        std::wstring value, expected;
        for (std::size_t at = first; at < std::min(characters.size(), first + kPerDocument); ++at) {
            value += L'.';
            value += characters[at];
            expected += L'.';
            expected += ReadBackOf(characters[at]);
        }
        const std::wstring escaped = XmlEscaped(value);
        for (const wchar_t* version : {L"1.0", L"1.1"}) {
            const std::wstring document = std::wstring(L"<?xml version=\"") + version + L"\" encoding=\"UTF-8\"?><d a=\"" + escaped +
                                          L"\">" + escaped + L"</d>";
            const XmlReadBack back = ReadBackXml(win32::WideToUtf8(document));
            ASSERT_TRUE(back.wellFormed) << back.error << " from U+" << std::hex << static_cast<unsigned>(characters[first]);
            EXPECT_EQ(back.Text("d"), win32::WideToUtf8(expected)) << "from U+" << std::hex << static_cast<unsigned>(characters[first]);
            EXPECT_EQ(back.Attribute("a"), win32::WideToUtf8(expected));
            EXPECT_EQ(Xml11CharFault(document), "");
        }
    }
}

// A document as ASCII: references in text and attribute values, the document kept byte for
// byte where it is ASCII already, and nothing where a character beyond ASCII stands in a name,
// a comment, a processing instruction, a CDATA section or a declaration, where no reference
// stands for it.
TEST(XmlAsciiDocument, ReferencesStandOnlyWhereAReaderTakesThem) {
    const struct {
        const char* name;
        std::wstring document;
        std::optional<std::wstring> copy;
    } cases[] = {
        {"ASCII alone", L"<a b=\"1\">x &amp; y<!-- c --><?p q?></a>\n", L"<a b=\"1\">x &amp; y<!-- c --><?p q?></a>\n"},
        {"text", L"<a>\u00B0C \u00FC\u20AC\U0001F600</a>", L"<a>&#176;C &#252;&#8364;&#128512;</a>"},
        {"attribute values", L"<a b=\"\u00E4\" c='\u00F6>'>x</a>", L"<a b=\"&#228;\" c='&#246;>'>x</a>"},
        {"after a comment and a section", L"<a><!--x--><![CDATA[y]]>\u00E4</a>", L"<a><!--x--><![CDATA[y]]>&#228;</a>"},
        {"an element name", L"<\u00E4>x</\u00E4>", std::nullopt},
        {"an attribute name", L"<a \u00E4=\"1\"/>", std::nullopt},
        {"a comment", L"<a><!-- \u00B0C --></a>", std::nullopt},
        {"a processing instruction", L"<?p \u00E4?><a/>", std::nullopt},
        {"a declaration", L"<?xml version=\"1.0\" encoding=\"\u00E4\"?><a/>", std::nullopt},
        {"a CDATA section", L"<a><![CDATA[\u00E4]]></a>", std::nullopt},
        {"a comment never closed", L"<a><!-- \u00E4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XmlAsciiDocument(c.document), c.copy);
    }
}

}  // namespace
