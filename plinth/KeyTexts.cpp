/*
 * Collects up to kKeyChars characters of text for each open key element. It skips leading blanks
 * and trims trailing ones on Close. The elements below m_full are full and get nothing more. Those
 * below m_started get each piece whole, and the rest get it from its first non-blank.
 */
#include "plinth/KeyTexts.h"

#include <algorithm>

#include "plinth/KeyMask.h"

namespace {

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

}  // namespace

std::wstring KeyTexts::Close() {
    std::wstring text = std::move(m_texts.back());
    m_texts.pop_back();
    // After the pop both counts must not exceed the number of open elements.
    m_full = std::min(m_full, m_texts.size());
    m_started = std::min(m_started, m_texts.size());
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    return text;
}

void KeyTexts::Text(std::wstring_view text) {
    if (text.empty()) return;
    const std::size_t first = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsBlank) - text.begin());
    // Blanks alone go only to the elements that already hold something.
    const std::size_t end = first == text.size() ? m_started : m_texts.size();
    for (std::size_t i = m_full; i < end; ++i) {
        const std::wstring_view piece = i < m_started ? text : text.substr(first);
        // No text grows past kKeyChars, so the subtraction never wraps.
        m_texts[i].append(piece.substr(0, kKeyChars - m_texts[i].size()));
    }
    m_started = std::max(m_started, end);
    while (m_full < m_texts.size() && m_texts[m_full].size() >= kKeyChars) ++m_full;
}
