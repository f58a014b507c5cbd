#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

#include "kestrin/shell/CommandLineNumber.h"

namespace {

// The rule as a user reads it, on texts: digits of the base alone, and the number they write
// (leading zeros dropped) no longer, or no greater at the same length, than the largest.
bool ModelTakes(const std::wstring& text, long long largest, int base) {
    const std::wstring digits = base == 16 ? L"0123456789abcdefABCDEF" : L"0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::wstring::npos) return false;
    std::wstring number = text.substr(std::min(text.find_first_not_of(L'0'), text.size()));
    for (auto& ch : number) ch = static_cast<wchar_t>(std::towlower(ch));
    std::wstring limit;
    for (long long rest = largest; rest > 0; rest /= base) limit.insert(limit.begin(), L"0123456789abcdef"[rest % base]);
    return number.size() < limit.size() || (number.size() == limit.size() && number <= limit);
}

struct Range {
    long long largest;
    int base;
};

TEST(CommandLineNumber, EveryShortTextIsTakenExactlyAsTheRuleSays) {
    // Digits, the digits around the limits, signs, blanks, a prefix letter and digits of other
    // scripts (Arabic-Indic three, full-width five, superscript two).
    const std::wstring alphabet = L"0159fFx+- \u0663\uff15\u00b2";
    const Range ranges[] = {{254, 10}, {0xFFFF, 10}, {INT_MAX, 10}, {0xFF, 16}, {0, 10}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.largest);
        std::vector<std::wstring> texts = {L""};
        for (std::size_t length = 1; length <= 4; ++length) {
            std::vector<std::wstring> longer;
            for (const auto& text : texts) {
                if (text.size() != length - 1) continue;
                for (wchar_t ch : alphabet) longer.push_back(text + ch);
            }
            texts.insert(texts.end(), longer.begin(), longer.end());
        }
        for (const auto& text : texts) {
            const auto number = CommandLineNumber(CString(text), range.largest, range.base);
            ASSERT_EQ(number.has_value(), ModelTakes(text, range.largest, range.base)) << std::string(text.begin(), text.end());
            if (number) {
                EXPECT_EQ(*number, std::stoll(text, nullptr, range.base));
            }
        }
    }
}

TEST(CommandLineNumber, LongNumbersAreTakenOnlyUpToTheLargest) {
    std::mt19937 random(51);
    const Range ranges[] = {{INT_MAX, 10}, {0xFFFF, 10}, {0xFF, 16}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.largest);
        for (int i = 0; i < 2000; ++i) {
            // Leading zeros, then up to 25 digits: around the limit and far beyond any integer.
            std::wstring text(random() % 4, L'0');
            const std::size_t digits = 1 + random() % 25;
            for (std::size_t d = 0; d < digits; ++d) text += L"0123456789abcdef"[random() % range.base];
            const auto number = CommandLineNumber(CString(text), range.largest, range.base);
            ASSERT_EQ(number.has_value(), ModelTakes(text, range.largest, range.base)) << std::string(text.begin(), text.end());
            if (number) {
                EXPECT_EQ(*number, std::stoll(text, nullptr, range.base));
            }
        }
    }
    EXPECT_EQ(CommandLineNumber(L"2147483647", INT_MAX), INT_MAX);
    EXPECT_FALSE(CommandLineNumber(L"2147483648", INT_MAX));
    EXPECT_FALSE(CommandLineNumber(L"9223372036854775808", LLONG_MAX));
    EXPECT_EQ(CommandLineNumber(L"9223372036854775807", LLONG_MAX), LLONG_MAX);
}

}  // namespace
