/*
 * Converts between the program's wide text and byte encodings: Windows-1252, UTF-16LE, UTF-8 and
 * native file-system names. A native name's bytes that are no valid UTF-8 become the characters
 * U+DC80..U+DCFF, so NativeNameToWide and WideToNativeName give such a name back byte for byte.
 * The UTF-8 and UTF-16 text conversions read each such character as its code-page character
 * through TextChar. A character that cannot be encoded becomes '?' in the code page and U+FFFD in
 * UTF-8 and UTF-16.
 */
#include "win32/CodePage.h"

#include <array>
#include <cstdint>

namespace win32 {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr wchar_t kReplacement = 0xFFFD;

// The byte that a file-system name could not decode, kept as a character of its own.
constexpr std::uint32_t kEscapedByteFirst = 0xDC80;
// The range holds 0xDC00 plus the byte. Only bytes 0x80..0xFF land here, because a byte below 0x80
// always decodes as UTF-8.
constexpr std::uint32_t kEscapedByteLast = 0xDCFF;

bool isEscapedByte(std::uint32_t code) { return code >= kEscapedByteFirst && code <= kEscapedByteLast; }

// Maps a byte through the table for 0x80..0x9F and as itself otherwise. For example, 0x80 reads
// index 0 and gives U+20AC, while the undefined 0x81 gives U+0081.
wchar_t fromAnsi(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t mapped = kHighControls[byte - 0x80];
        // The undefined bytes map to the C1 controls of the same value, as Windows does.
        return mapped ? static_cast<wchar_t>(mapped) : static_cast<wchar_t>(byte);
    }
    return static_cast<wchar_t>(byte);
}

std::uint32_t textCode(wchar_t ch) { return static_cast<std::uint32_t>(TextChar(ch)); }

// Tries the cases in order: an escaped byte gives its byte, U+0000..U+007F and U+00A0..U+00FF give
// themselves, and an undefined C1 position gives itself. Anything else is looked up in the table,
// so U+20AC is found at index 0 and gives 0x80.
char toAnsi(wchar_t ch) {
    auto code = static_cast<std::uint32_t>(ch);
    if (isEscapedByte(code)) return static_cast<char>(code - 0xDC00);
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    // A C1 control at a defined position, such as U+0080, fails this test and is not in the table
    // either, so it becomes '?'.
    if (code < 0xA0 && kHighControls[code - 0x80] == 0) return static_cast<char>(code);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == code) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

// A name's byte that is no UTF-8 is a byte of the code page: in a text it reads as that
// byte's character.
wchar_t TextChar(wchar_t ch) {
    const auto code = static_cast<std::uint32_t>(ch);
    return isEscapedByte(code) ? fromAnsi(static_cast<unsigned char>(code - 0xDC00)) : ch;
}

wchar_t LowerChar(wchar_t ch) {
    auto code = static_cast<std::uint32_t>(ch);
    // Covers ASCII and Latin-1 capitals from U+00C0 to U+00DE, except U+00D7, the multiplication
    // sign. For example, U+00C9 gives U+00E9.
    if ((code >= L'A' && code <= L'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) return static_cast<wchar_t>(code + 0x20);
    // The Windows-1252 capitals above U+00FF each sit one below their small letter. U+0178 pairs
    // with U+00FF instead.
    if (code == 0x160 || code == 0x152 || code == 0x17D) return static_cast<wchar_t>(code + 1);
    if (code == 0x178) return static_cast<wchar_t>(0xFF);
    return ch;
}

wchar_t UpperChar(wchar_t ch) {
    auto code = static_cast<std::uint32_t>(ch);
    // Starts at U+00E0, so U+00DF has no capital and stays as it is, and U+00F7 is skipped.
    if ((code >= L'a' && code <= L'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) return static_cast<wchar_t>(code - 0x20);
    if (code == 0x161 || code == 0x153 || code == 0x17E) return static_cast<wchar_t>(code - 1);
    if (code == 0xFF) return static_cast<wchar_t>(0x178);
    return ch;
}

std::string WideToAnsi(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) out += toAnsi(ch);
    return out;
}

std::wstring AnsiToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) out += fromAnsi(static_cast<unsigned char>(c));
    return out;
}

std::string WideToUtf16le(std::wstring_view text) {
    // The log writes every line through here: a text of the basic plane alone, the usual
    // case, is converted in one tight pass into a text sized for it.
    bool basicPlane = true;
    // The whole text is scanned first because the fast pass sizes its output at exactly two bytes
    // per character.
    for (wchar_t ch : text) basicPlane &= static_cast<std::uint32_t>(ch) < 0x10000;
    if (basicPlane) {
        std::string out(text.size() * 2, '\0');
        auto* at = reinterpret_cast<unsigned char*>(out.data());
        for (wchar_t ch : text) {
            // An escaped byte turns into a code-page character below U+2200, so it still fits in
            // one unit.
            const auto code = textCode(ch);
            *at++ = static_cast<unsigned char>(code & 0xFF);
            *at++ = static_cast<unsigned char>(code >> 8);
        }
        return out;
    }
    std::string out;
    out.reserve(text.size() * 4);
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (wchar_t ch : text) {
        auto code = textCode(ch);
        if (code > 0x10FFFF) code = kReplacement;
        // Splits the code into a surrogate pair. For example, U+1F600 minus 0x10000 is 0xF600,
        // which gives the high unit 0xD83D and the low unit 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

std::wstring Utf16leToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    auto unitAt = [&bytes](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    };
    // A final odd byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unitAt(i);
        // A high surrogate is joined with the next unit only when that unit exists and is a low
        // surrogate.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            std::uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Any surrogate left unpaired becomes U+FFFD.
        out += (u >= 0xD800 && u < 0xE000) ? kReplacement : static_cast<wchar_t>(u);
    }
    return out;
}

namespace {

// Callers pass only scalar values up to U+10FFFF that are not surrogates. For example, U+20AC is
// written as E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-8 encoding; escapedBytes: the characters U+DC80..U+DCFF become their single bytes.
std::string EncodeUtf8(std::wstring_view text, bool escapedBytes) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        auto code = static_cast<std::uint32_t>(ch);
        if (isEscapedByte(code)) {
            if (escapedBytes) {
                out += static_cast<char>(code - 0xDC00);
                continue;
            }
            // Without escapedBytes, an escaped byte is written as its code-page character. For
            // example, U+DC80 becomes U+20AC and is encoded as three bytes.
            code = textCode(ch);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) code = kReplacement;
        AppendUtf8(out, code);
    }
    return out;
}

// UTF-8 decoding; a byte that starts no valid sequence becomes U+FFFD, or with escapedBytes
// the character U+DC00 plus the byte.
std::wstring DecodeUtf8(std::string_view bytes, bool escapedBytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // Classifies the lead byte: C0..DF need one more byte, E0..EF two and F0..F7 three. A
        // stray continuation byte or F8..FF gives -1, which marks it invalid.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        // Keeps the lead's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three extra
        // bytes.
        std::uint32_t code = extra <= 0 ? lead : (lead & (0x3F >> extra));
        bool valid = extra >= 0;
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= bytes.size()) {
                valid = false;
                break;
            }
            auto cont = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((cont & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (cont & 0x3F);
        }
        // Rejects overlong forms, such as C0 80 decoding to 0, which is below 0x80. Because !valid
        // is tested first, kMinimum is never indexed with -1.
        constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            // Only the lead byte is consumed, so the byte after it is tried again as the start of
            // a sequence.
            out += escapedBytes ? static_cast<wchar_t>(0xDC00 + lead) : kReplacement;
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) { return EncodeUtf8(text, false); }

std::wstring Utf8ToWide(std::string_view bytes) { return DecodeUtf8(bytes, false); }

// Escaped characters go back to their original bytes, which makes the name round-trip.
std::string WideToNativeName(std::wstring_view name) { return EncodeUtf8(name, true); }

std::wstring NativeNameToWide(std::string_view bytes) { return DecodeUtf8(bytes, true); }

}  // namespace win32
