/*
 * Prepares wide text for XML output. XmlEscaped maps each character through TextChar. It then
 * writes DEL, the C1 controls, U+2028, tab, newline and CR as numeric references, and the markup
 * characters as entities. Any character that XML does not allow becomes '?'. XmlAsciiDocument
 * walks a whole document with three states (text, tag, quoted value) and turns every non-ASCII
 * character outside tag markup into a decimal reference. It copies comments, processing
 * instructions and CDATA sections whole, and fails when one of them, or the markup of a tag, holds
 * non-ASCII.
 */
#include "textlib/XmlText.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "win32/CodePage.h"

// Below 0x20 only tab, LF and CR pass, so 0x1F is refused and 0xE9 is kept. Surrogates, U+FFFE,
// U+FFFF and anything above U+10FFFF are refused.
bool IsXmlChar(char32_t ch) {
    if (ch < 0x20) return ch == U'\t' || ch == U'\n' || ch == U'\r';
    if (ch >= 0xD800 && ch <= 0xDFFF) return false;
    return ch != 0xFFFE && ch != 0xFFFF && ch <= 0x10FFFF;
}

// An XML reader turns literal tabs and line ends in attribute values into spaces, but keeps
// referenced ones.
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
            // For example, U+0085 becomes "&#133;".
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
        // Characters XML cannot carry, such as U+0001, become '?' instead of making the output
        // invalid.
        default: text += IsXmlChar(static_cast<char32_t>(ch)) ? ch : L'?'; break;
        }
    }
    return text;
}

std::wstring XmlDeclarationVersion(std::wstring_view value) {
    // XML 1.0 knows the versions "1." and digits; a reader may refuse any other.
    const auto isDigit = [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; };
    // "1.0" and "1.1" are kept. "1." (size 2), "2.0" and an empty value all become "1.0".
    const bool version = value.size() > 2 && value.starts_with(L"1.") && std::all_of(value.begin() + 2, value.end(), isDigit);
    return version ? std::wstring(value) : std::wstring(L"1.0");
}

namespace {

bool IsAscii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t ch) { return static_cast<std::uint32_t>(ch) < 0x80; });
}

// The parts of a document that take no reference, each from its opening to its closing text.
constexpr std::pair<std::wstring_view, std::wstring_view> kSealedParts[] = {
    {L"<!--", L"-->"}, {L"<?", L"?>"}, {L"<![CDATA[", L"]]>"}};

}  // namespace

// Returns nothing when non-ASCII text stands where no reference can replace it. For example, "<a
// é='x'>" fails, while "<a b='é'>" becomes "<a b='&#233;'>".
std::optional<std::wstring> XmlAsciiDocument(std::wstring_view document) {
    enum class Place { Text, Tag, Value };
    std::wstring copy;
    copy.reserve(document.size());
    Place place = Place::Text;
    wchar_t quote = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const wchar_t ch = document[i];
        if (place == Place::Text && ch == L'<') {
            const std::wstring_view rest = document.substr(i);
            bool sealed = false;
            for (const auto& [open, close] : kSealedParts) {
                if (!rest.starts_with(open)) continue;
                // The search starts after the opening text so "<!-->" is not closed by its own
                // dashes. A part that never closes runs to the end of the document.
                const std::size_t end = rest.find(close, open.size());
                const std::wstring_view part = rest.substr(0, end == std::wstring_view::npos ? rest.size() : end + close.size());
                if (!IsAscii(part)) return std::nullopt;
                copy += part;
                // One less, because the loop's ++i steps past the part's last character.
                i += part.size() - 1;
                sealed = true;
                break;
            }
            if (sealed) continue;
            // The '<' itself falls through and is copied below as ASCII.
            place = Place::Tag;   // a start or end tag, or a declaration such as DOCTYPE
        } else if (place == Place::Tag && (ch == L'"' || ch == L'\'')) {
            place = Place::Value;
            quote = ch;
        } else if (place == Place::Tag && ch == L'>') {
            // State changes happen before the copy, so a quote or '>' is copied as plain ASCII
            // after its transition.
            place = Place::Text;
        } else if (place == Place::Value && ch == quote) {
            place = Place::Tag;
        }
        if (static_cast<std::uint32_t>(ch) < 0x80) {
            copy += ch;
        } else if (place == Place::Tag) {
            // Non-ASCII in a tag outside quotes (an element or attribute name) has no reference
            // form.
            return std::nullopt;
        } else {
            // For example, "café" in text becomes "caf&#233;".
            copy += L"&#" + std::to_wstring(static_cast<std::uint32_t>(ch)) + L";";
        }
    }
    return copy;
}
