// Outside text in a log line: one line, never longer than it was.
#include <gtest/gtest.h>

#include <string>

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

// The log writer passes its text through it whatever the debug level.
TEST(LogText, ALogLineIsOneLineWhateverItsTextHolds) {
    for (const int debugLevel : {1, 2, 3, 4}) {
        std::wstring line;
        ASSERT_TRUE(FormatLogLine(debugLevel, 1, L"C", L"M()", L"a\r\nb\rc\nd\x1B\x7F\x85\u2028e\u2029", &line));
        EXPECT_EQ(line.find_first_of(L"\r\n\x1B\x7F\x85\u2028\u2029"), line.size() - 2) << debugLevel;
    }
}

}  // namespace
