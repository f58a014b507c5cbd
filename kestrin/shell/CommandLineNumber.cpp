#include "kestrin/shell/CommandLineNumber.h"

namespace {

int DigitValue(wchar_t ch, int base) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (base == 16 && ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (base == 16 && ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

}  // namespace

std::optional<long long> CommandLineNumber(const CString& text, long long largest, int base) {
    if (text.IsEmpty()) return std::nullopt;
    long long number = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0 || digit > largest) return std::nullopt;
        // Checked before the step, so that no text of any length can overflow the sum.
        if (number > (largest - digit) / base) return std::nullopt;
        number = number * base + digit;
    }
    return number;
}
