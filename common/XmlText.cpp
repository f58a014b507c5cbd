/*
 * Escapes text for XML 1.0. XmlEscaped first asks XmlLineReference about tab, line feed and
 * carriage return, then replaces the markup characters, and any other character that IsXmlChar
 * rejects becomes '?'.
 */
#include "common/XmlText.h"

#include <algorithm>

bool IsXmlChar(char32_t ch) {
    // Below 0x20, only the three line characters pass; every other control character fails.
    if (ch < 0x20) return ch == U'\t' || ch == U'\n' || ch == U'\r';
    if (ch >= 0xD800 && ch <= 0xDFFF) return false;
    return ch != 0xFFFE && ch != 0xFFFF && ch <= 0x10FFFF;
}

const wchar_t* XmlLineReference(wchar_t ch) {
    switch (ch) {
    case L'\t': return L"&#9;";
    case L'\n': return L"&#10;";
    case L'\r': return L"&#13;";
    default: return nullptr;
    }
}

std::wstring XmlEscaped(std::wstring_view value) {
    std::wstring text;
    text.reserve(value.size());
    for (const wchar_t ch : value) {
        if (const wchar_t* reference = XmlLineReference(ch)) {
            text += reference;
            continue;
        }
        switch (ch) {
        case L'&': text += L"&amp;"; break;
        case L'<': text += L"&lt;"; break;
        case L'>': text += L"&gt;"; break;
        case L'"': text += L"&quot;"; break;
        default: text += IsXmlChar(static_cast<char32_t>(ch)) ? ch : L'?'; break;
        }
    }
    return text;
}

std::wstring XmlDeclarationVersion(std::wstring_view value) {
    // XML 1.0 knows the versions "1." and digits; a reader may refuse any other.
    const auto isDigit = [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; };
    // The size check demands at least one digit after "1.", so "1.1" is kept while "1." and "2.0"
    // give "1.0".
    const bool version = value.size() > 2 && value.starts_with(L"1.") && std::all_of(value.begin() + 2, value.end(), isDigit);
    return version ? std::wstring(value) : std::wstring(L"1.0");
}
