#include "textlib/XmlText.h"

#include <algorithm>

#include "win32/CodePage.h"

bool IsXmlChar(char32_t ch) {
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

namespace {

// DEL and the C1 controls, which XML 1.1 takes only as references, and NEL and the line
// separator, which it reads as line ends when they stand as they are.
bool NeedsReference(wchar_t ch) { return (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028; }

}  // namespace

std::wstring XmlEscaped(std::wstring_view value) {
    std::wstring text;
    text.reserve(value.size());
    for (const wchar_t given : value) {
        const wchar_t ch = win32::TextChar(given);
        if (NeedsReference(ch)) {
            text += L"&#" + std::to_wstring(static_cast<unsigned>(ch)) + L";";
            continue;
        }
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
    const bool version = value.size() > 2 && value.starts_with(L"1.") && std::all_of(value.begin() + 2, value.end(), isDigit);
    return version ? std::wstring(value) : std::wstring(L"1.0");
}
