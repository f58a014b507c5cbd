/*
 * Indexes where the shown strings occur in a text, so Hold tells in constant time whether a
 * stretch lies inside one occurrence; with no occurrence the table stays empty and Hold is false.
 */
#include "afx/ShownTexts.h"

#include <algorithm>

namespace afx {

ShownPlaces::ShownPlaces(std::wstring_view text, const std::vector<std::wstring>& shown) {
    for (const std::wstring& one : shown) {
        if (one.empty()) continue;
        for (std::size_t at = text.find(one); at != std::wstring_view::npos; at = text.find(one, at + 1)) {
            if (m_reach.empty()) m_reach.assign(text.size(), 0);
            m_reach[at] = std::max(m_reach[at], static_cast<std::uint32_t>(at + one.size()));
        }
    }
    // Running maximum: one occurrence at 2 of length 3 makes every place from 2 on reach at least
    // 5.
    for (std::size_t at = 1; at < m_reach.size(); ++at) m_reach[at] = std::max(m_reach[at], m_reach[at - 1]);
}

bool ShownPlaces::Hold(std::size_t begin, std::size_t end) const {
    return begin < m_reach.size() && begin < end && m_reach[begin] >= end;
}

}  // namespace afx
