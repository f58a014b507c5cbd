/*
 * Masks each occurrence of any given key with asterisks of equal length, so the text keeps its
 * length. The constructor keeps views of the caller's keys in a set and marks their first
 * characters in a table of 0x10000 entries. The call operator skips positions whose character
 * begins no key and tests the rest against the set.
 */
#include "plinth/KeyMask.h"

#include <algorithm>
#include <cstdint>

// The set holds views into the caller's strings, so those strings must outlive the mask.
KeyMask::KeyMask(const std::vector<std::wstring>& keys) : m_keys(keys.begin(), keys.end()), m_starts(0x10000, false) {
    for (const std::wstring& key : keys) {
        if (!key.empty() && static_cast<std::uint32_t>(key[0]) < m_starts.size()) m_starts[key[0]] = true;
    }
}

std::wstring KeyMask::operator()(std::wstring text) const {
    // With no keys the text comes back unchanged.
    if (m_keys.empty()) return text;
    // Hits are marked first and replaced afterwards, so overlapping keys are all masked: with keys
    // "ab" and "bc", "abc" becomes "***".
    std::vector<bool> hidden(text.size(), false);
    const std::wstring_view view(text);
    for (std::size_t at = 0; at < view.size(); ++at) {
        // Most characters begin no key: they cost one look at a table.
        const auto ch = static_cast<std::uint32_t>(view[at]);
        // A character beyond the table is never skipped.
        if (ch < m_starts.size() && !m_starts[ch]) continue;
        // Only lengths up to kKeyChars are tried, so a longer key is never matched.
        for (std::size_t length = 1; length <= kKeyChars && at + length <= view.size(); ++length) {
            if (m_keys.count(view.substr(at, length))) std::fill_n(hidden.begin() + static_cast<std::ptrdiff_t>(at), length, true);
        }
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (hidden[at]) text[at] = L'*';
    }
    return text;
}
