#include "tavlo/ParaValueText.h"

#include <algorithm>
#include <bit>

#include "tavlo/ParaByteRecord.h"

namespace {

int DigitValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    return 99;
}

}  // namespace

unsigned ParseDigits(const CString& text, unsigned base) {
    unsigned long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        const unsigned long long next = value * base + static_cast<unsigned>(digit);
        if (next > 0xFFFFFFFFull) break;
        value = next;
    }
    return static_cast<unsigned>(value);
}

std::optional<unsigned> ValueBase(const ParaByteRecord& record) {
    if (record.TYPE == L"B") return 2;
    if (record.TYPE == L"D" || record.TYPE == L"E") return 10;
    if (record.TYPE == L"H" || record.TYPE == L"I") return 16;
    return std::nullopt;
}

bool IsNumberText(const CString& text, unsigned base) {
    const std::wstring& digits = text.str();
    return std::all_of(digits.begin(), digits.end(),
                       [base](wchar_t ch) { return DigitValue(ch) < static_cast<int>(base); });
}

// A decimal field reaches the ECU as hexadecimal digits, a little-endian field as whole bytes
// of a 32-bit value.
std::optional<int> ValueBits(const ParaByteRecord& record) {
    const int bits = record.BITS + 1;
    if (record.TYPE == L"B" || record.TYPE == L"H") return bits;
    if (record.TYPE == L"D") return bits / 4 > 0 ? std::min(4 * (bits / 4), 32) : bits;
    if (record.TYPE == L"E" || record.TYPE == L"I") return 8 * std::clamp(bits / 8, 0, 4);
    return std::nullopt;
}

int BitsNeeded(const CString& text, unsigned base) {
    unsigned long long value = 0;
    int significant = 0;
    int leading = 0;
    bool overflow = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        if (significant == 0 && digit == 0) continue;
        if (significant++ == 0) leading = digit;
        if (value > (~0ull - static_cast<unsigned>(digit)) / base) overflow = true;
        if (!overflow) value = value * base + static_cast<unsigned>(digit);
    }
    if (significant == 0) return 0;
    // Binary and hexadecimal digits carry whole bits, so their count is exact however long the text.
    if (base == 2) return significant;
    if (base == 16) return 4 * (significant - 1) + std::bit_width(static_cast<unsigned>(leading));
    return overflow ? 65 : std::bit_width(value);
}

CString DigitsOf(const CString& text, int count) {
    std::wstring digits = text.str();
    digits.erase(0, std::min(digits.find_first_not_of(L'0'), digits.size()));
    const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
    if (digits.size() > wanted) digits.erase(0, digits.size() - wanted);
    digits.insert(0, wanted - digits.size(), L'0');
    return CString(std::move(digits));
}
