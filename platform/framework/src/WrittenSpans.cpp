#include "afx/WrittenSpans.h"

#include <algorithm>

#include "afx/WrittenMasking.h"
#include "win32/CodePage.h"

namespace afx {

namespace {

// The part of a run that the file still holds.
std::string_view HeldPart(std::string_view file, const WrittenSpan& span) {
    if (span.at >= file.size()) return {};
    const auto at = static_cast<std::size_t>(span.at);
    return file.substr(at, static_cast<std::size_t>(std::min<unsigned long long>(span.length, file.size() - at)));
}

std::wstring Utf16Units(std::string_view bytes) {
    return win32::Utf16leToWide(bytes.substr(0, bytes.size() & ~std::size_t{1}));
}

// Single bytes without the zero bytes, which are no character of the code page.
std::wstring SingleByteText(std::string_view bytes) {
    std::wstring text = win32::AnsiToWide(bytes);
    std::erase(text, L'\0');
    return text;
}

// Bytes that no writer of the job put into the file (a log appended to, lines another program
// wrote after it cut the file), read in the form their bytes hold (afx::RawBytesForm) without
// the zero units, which are no text: the copy masks them as text, line by line, where the file
// cannot be masked without knowing their form for certain.
std::wstring UnwrittenText(std::string_view bytes) {
    std::wstring text = RawBytesForm(bytes) == TextForm::Utf16le ? Utf16Units(bytes) : SingleByteText(bytes);
    std::erase(text, L'\0');
    std::wstring masked;
    masked.reserve(text.size());
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find(L'\n', begin);
        end = end == std::wstring::npos ? text.size() : end + 1;
        masked += MaskJobSecretsInLine(std::wstring_view(text).substr(begin, end - begin));
        begin = end;
    }
    return masked;
}

}  // namespace

void WrittenSpans::Add(unsigned long long at, unsigned long long length, TextForm form) {
    while (!m_spans.empty() && m_spans.back().at >= at) m_spans.pop_back();
    if (!m_spans.empty() && m_spans.back().at + m_spans.back().length > at) m_spans.back().length = at - m_spans.back().at;
    if (length == 0) return;
    // A run of UTF-16 that ended on half a unit (a write the disk took in part) is not lengthened:
    // the next write's units begin where it began, not where the run's would.
    if (!m_spans.empty()) {
        WrittenSpan& last = m_spans.back();
        if (last.form == form && last.at + last.length == at && (form == TextForm::SingleBytes || last.length % 2 == 0)) {
            last.length += length;
            return;
        }
    }
    m_spans.push_back(WrittenSpan{at, length, form});
}

bool WrittenSpans::Holds(unsigned long long at, unsigned long long length, TextForm form) const {
    // The runs follow each other in the file: the last that begins at or before `at`.
    const auto after = std::upper_bound(m_spans.begin(), m_spans.end(), at,
                                        [](unsigned long long place, const WrittenSpan& span) { return place < span.at; });
    if (after == m_spans.begin()) return false;
    const WrittenSpan& span = *(after - 1);
    return span.form == form && at + length <= span.at + span.length;
}

void WrittenSpans::Mask(std::span<char> file) const {
    const std::string_view whole(file.data(), file.size());
    for (const WrittenSpan& span : m_spans) {
        const std::string_view part = HeldPart(whole, span);
        if (!part.empty()) MaskJobSecretsInBytes(file.subspan(static_cast<std::size_t>(span.at), part.size()), span.form);
    }
}

std::wstring WrittenSpans::Text(std::string_view file) const {
    std::wstring text;
    text.reserve(file.size() / 2 + 1);
    std::size_t from = 0;
    for (const WrittenSpan& span : m_spans) {
        const std::string_view part = HeldPart(file, span);
        if (part.empty()) continue;
        const auto at = static_cast<std::size_t>(span.at);
        if (at > from) text += UnwrittenText(file.substr(from, at - from));
        text += span.form == TextForm::Utf16le ? Utf16Units(part) : SingleByteText(part);
        from = at + part.size();
    }
    if (from < file.size()) text += UnwrittenText(file.substr(from));
    return text;
}

}  // namespace afx
