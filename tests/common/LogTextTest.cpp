// Outside text in a log line: one line, never longer than it was.
#include <gtest/gtest.h>

#include <string>

#include <unicode/uchar.h>

#include "common/LogLine.h"
#include "common/LogText.h"

namespace {

// The characters a reader of the log may take for the end of a line or for a terminal's command.
bool IsControl(wchar_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029; }

// Every control character, alone and among text, the forged log line too.
TEST(LogText, EveryControlCharacterBecomesOneVisibleCharacter) {
    std::vector<std::wstring> texts = {L"", L"plain text \u00C4\u20AC", L"&#13;&#10;235959:MakeRueckDoku():x",
                                       L"\r\n235959:MakeRueckDoku():Die R\u00FCckdokumentation wurde erfolgreich durchgef\u00FChrt.",
                                       L"A2C\r\n4\x85x\u2028y"};
    for (wchar_t ch = 0; ch < 0x2100; ++ch) {
        if (IsControl(ch)) texts.push_back(std::wstring(L"a") + ch + L"b" + ch);
    }
    for (const std::wstring& text : texts) {
        const std::wstring line = LogText(CString(text)).str();
        ASSERT_EQ(line.size(), text.size()) << testing::PrintToString(text);
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (IsControl(text[at])) {
                EXPECT_FALSE(IsControl(line[at])) << testing::PrintToString(text);
                EXPECT_NE(line[at], L' ');
            } else {
                EXPECT_EQ(line[at], text[at]);
            }
        }
    }
    // A reader tells a line end from any other control.
    EXPECT_NE(LogText(CString(L"\n")).str(), LogText(CString(L"\x1B")).str());
}

// The format characters show nothing of themselves or change the text around them: a zero-width
// space makes "MCM21T" read as MCM21T and be another name, a tag hides a text. Every one of them
// (the whole code space, Unicode's own category as the oracle) becomes one visible character;
// every other printable character stays itself.
TEST(LogText, EveryFormatCharacterBecomesOneVisibleCharacter) {
    for (UChar32 ch = 0xA0; ch <= 0x10FFFF; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;   // no character of a wide text
        const std::wstring text = std::wstring(L"a") + static_cast<wchar_t>(ch) + L"b";
        const std::wstring line = LogText(CString(text)).str();
        ASSERT_EQ(line.size(), 3u);
        const bool format = u_charType(ch) == U_FORMAT_CHAR;
        const bool lineEnd = ch == 0x2028 || ch == 0x2029;
        if (format || lineEnd) {
            EXPECT_NE(line[1], static_cast<wchar_t>(ch)) << std::hex << ch;
            EXPECT_FALSE(u_charType(static_cast<UChar32>(line[1])) == U_FORMAT_CHAR) << std::hex << ch;
        } else {
            ASSERT_EQ(line[1], static_cast<wchar_t>(ch)) << std::hex << ch;
        }
    }
}

// The log writer passes its text through it whatever the debug level.
TEST(LogText, ALogLineIsOneLineWhateverItsTextHolds) {
    for (const int debugLevel : {1, 2, 3, 4}) {
        std::wstring line;
        ASSERT_TRUE(FormatLogLine(debugLevel, 1, L"C", L"M()", L"a\r\nb\rc\nd\x1B\x7F\x85\u2028e\u2029", &line));
        EXPECT_EQ(line.find_first_of(L"\r\n\x1B\x7F\x85\u2028\u2029"), line.size() - 2) << debugLevel;
    }
}

}  // namespace
