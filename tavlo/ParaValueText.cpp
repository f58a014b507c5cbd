/*
 * Turns the value texts of parameter records into bytes and measures them against a field's bit
 * width. Digits are read without case, up to base 16. ParseDigits reads leniently, stopping at the
 * first non-digit or at 32-bit overflow. NumberBytes refuses any non-digit and builds a big-endian
 * number of any length. BitLength, FieldBytes, WidthDigits and CutFromLeft then fit such a number
 * or a hex text to a width: by padding it to whole bytes, by writing it in the field's hex digits,
 * or by cutting the text two digits to a byte from the left.
 */
#include "tavlo/ParaValueText.h"

#include <algorithm>
#include <bit>

#include "tavlo/ParaByteRecord.h"

namespace {

int DigitValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    // 99 is above every base used, so any other character counts as no digit.
    return 99;
}

}  // namespace

// Stops at the first invalid digit or before exceeding 32 bits, returning what was read so far:
// "1Z" in base 16 gives 1, and an empty text gives 0.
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

// A "C" record, or any unknown type, has no base.
std::optional<unsigned> ValueBase(const ParaByteRecord& record) {
    if (record.TYPE == L"B") return 2;
    if (record.TYPE == L"D" || record.TYPE == L"E") return 10;
    if (record.TYPE == L"H" || record.TYPE == L"I") return 16;
    return std::nullopt;
}

bool IsKnownType(const CString& type) {
    return type == L"B" || type == L"D" || type == L"E" || type == L"I" || type == L"H" || type == L"C";
}

// Each digit multiplies the whole little-endian number by the base and adds itself, with the carry
// growing a new top byte. Example, "300" in base 10: [3], then [30], then 300 gives [2C] with
// carry 1, so [2C 01], reversed to 01 2C. Zero, leading zeros alone, and an empty text all give an
// empty vector.
std::optional<std::vector<BYTE>> NumberBytes(const CString& text, unsigned base) {
    // Least significant byte first while the digits are taken in.
    std::vector<BYTE> bytes;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) return std::nullopt;
        unsigned carry = static_cast<unsigned>(digit);
        for (BYTE& byte : bytes) {
            const unsigned next = byte * base + carry;
            byte = static_cast<BYTE>(next & 0xFF);
            carry = next >> 8;
        }
        if (carry != 0) bytes.push_back(static_cast<BYTE>(carry));
    }
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

int BitLength(const std::vector<BYTE>& bytes) {
    if (bytes.empty()) return 0;
    // Assumes no leading zero byte, which NumberBytes never produces: 01 2C gives 8 + 1 = 9.
    return 8 * static_cast<int>(bytes.size() - 1) + std::bit_width(static_cast<unsigned>(bytes.front()));
}

// Pads with zero bytes in front up to (bits+7)/8 bytes: 01 2C in 10 bits stays 01 2C, and
// little-endian gives 2C 01.
std::optional<std::vector<BYTE>> FieldBytes(const std::vector<BYTE>& number, int bits, bool littleEndian) {
    if (bits <= 0 || BitLength(number) > bits) return std::nullopt;
    std::vector<BYTE> bytes(static_cast<std::size_t>((bits + 7) / 8) - number.size(), 0);
    bytes.insert(bytes.end(), number.begin(), number.end());
    if (littleEndian) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

int FieldDigitCount(int bits) {
    // One digit for each whole four bits: 10 bits give 2, and 3 bits give 0.
    return bits / 4;
}

// Writes the number in hex with leading zeros removed, then pads it to the field's digit count.
// Example: 5 in 10 bits gives "05". 300 in 10 bits gives "12C", three digits where two are
// allowed, and is refused. Fields of 8 bits or less are never refused for length.
std::optional<CString> WidthDigits(const std::vector<BYTE>& number, int bits) {
    if (bits <= 0 || BitLength(number) > bits) return std::nullopt;
    const auto width = static_cast<std::size_t>(FieldDigitCount(bits));
    std::wstring digits;
    for (BYTE byte : number) digits += FormatText(L"%02X", byte).str();
    digits.erase(0, std::min(digits.find_first_not_of(L'0'), digits.size()));
    if (bits > 8 && digits.size() > width) return std::nullopt;
    if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
    return CString(std::move(digits));
}

// Each byte takes two digits; the last byte takes all that remain and must still fit one byte.
// "FF" in 16 bits gives FF 00, because an empty part is 0. "12345" in 16 bits leaves "345" for the
// last byte and is refused.
std::optional<std::vector<BYTE>> CutFromLeft(const CString& digits, int bits) {
    if (bits <= 0) return std::nullopt;
    const int count = (bits + 7) / 8;
    std::vector<BYTE> bytes;
    for (int b = 0; b < count; ++b) {
        const CString part = b + 1 < count ? digits.Mid(2 * b, 2) : digits.Mid(2 * b);
        const std::optional<std::vector<BYTE>> value = NumberBytes(part, 16);
        if (!value || value->size() > 1) return std::nullopt;
        bytes.push_back(value->empty() ? BYTE{0} : value->front());
    }
    return bytes;
}
