#pragma once
// The character rules of XML 1.1 (its productions Char and RestrictedChar, section 2.2, and its
// line ends, section 2.11) checked on a document's text as written, for the documents that
// declare version 1.1 and that no parser at hand reads under 1.1. A document passes when a
// 1.1 parser reads the same characters from it as a 1.0 parser: no character outside Char, no
// RestrictedChar as it stands, no NEL or LINE SEPARATOR as it stands (1.1 reads them as line
// feeds), and every character reference names a character that both versions hold.
#include <string>
#include <string_view>

// Empty when the text holds; else what stands where.
inline std::string Xml11CharFault(std::wstring_view text) {
    const auto where = [](const char* what, std::size_t at, char32_t ch) {
        return std::string(what) + " U+" + std::to_string(static_cast<unsigned long>(ch)) + " (decimal) at " + std::to_string(at);
    };
    const auto isChar11 = [](char32_t c) {
        return (c >= 0x1 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    const auto isRestricted = [](char32_t c) {
        return (c >= 0x1 && c <= 0x8) || c == 0xB || c == 0xC || (c >= 0xE && c <= 0x1F) || (c >= 0x7F && c <= 0x84) ||
               (c >= 0x86 && c <= 0x9F);
    };
    // XML 1.0's Char: what a reference may name so that 1.0 reads it too.
    const auto isChar10 = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto ch = static_cast<char32_t>(text[at]);
        if (!isChar11(ch)) return where("no XML 1.1 character", at, ch);
        if (isRestricted(ch)) return where("restricted character as it stands", at, ch);
        if (ch == 0x85 || ch == 0x2028) return where("line end of XML 1.1 as it stands", at, ch);
        if (ch == L'&' && at + 2 < text.size() && text[at + 1] == L'#') {
            const bool hex = text[at + 2] == L'x';
            const std::size_t end = text.find(L';', at);
            if (end == std::wstring_view::npos) return where("unended reference", at, ch);
            const std::wstring digits(text.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)));
            const char32_t named = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
            if (!isChar10(named)) return where("reference to a character XML 1.0 does not hold", at, named);
        }
    }
    return {};
}
