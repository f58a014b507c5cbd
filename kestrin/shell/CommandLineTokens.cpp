/*
 * Splits the job's command line at blanks and looks up options among the values after the five
 * positional ones. HasFlag needs an exact match; FindOption, OptionPlaces and ValueAt match by
 * prefix, and valueOf cuts the marker off.
 */
#include "kestrin/shell/CommandLineTokens.h"

#include <cwchar>

namespace {

bool startsWith(const CString& text, LPCWSTR marker) { return text.str().starts_with(marker); }

CString valueOf(const CString& option, LPCWSTR marker) {
    const int length = static_cast<int>(std::wcslen(marker));
    // A two-character marker also skips the character after it: "-d:DC_Flash" with "-d" gives
    // "DC_Flash" from index 3, while "-COMPAR:" (8 characters) keeps the text from index 8.
    return option.Mid(length == 2 ? 3 : length);
}

}  // namespace

CCommandLineTokens::CCommandLineTokens(const CString& line) {
    CString text(line);
    text.Trim();
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find(L' ', start);
        if (end < 0) end = text.GetLength();
        // Adjacent blanks give end == start, so no empty value is kept.
        if (end > start) m_values.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
}

bool CCommandLineTokens::HasFlag(LPCWSTR marker) const {
    for (std::size_t i = kPositionalCount; i < m_values.size(); ++i) {
        if (m_values[i] == marker) return true;
    }
    return false;
}

bool CCommandLineTokens::FindOption(LPCWSTR marker, CString* value) const {
    const std::vector<int> places = OptionPlaces(marker);
    if (places.empty()) return false;
    if (value) *value = ValueAt(places.front(), marker);
    return true;
}

bool CCommandLineTokens::NamesDCFlashRoad() const {
    CString road;
    // Without a -d option, road stays empty and the answer is false.
    FindOption(L"-d", &road);
    return road == L"DC_Flash" || road == L"DC_Flash_PL_uncoded";
}

std::vector<int> CCommandLineTokens::OptionPlaces(LPCWSTR marker) const {
    std::vector<int> places;
    for (std::size_t i = kPositionalCount; i < m_values.size(); ++i) {
        if (startsWith(m_values[i], marker)) places.push_back(static_cast<int>(i));
    }
    return places;
}

CString CCommandLineTokens::ValueAt(int place, LPCWSTR marker) const { return valueOf(GetAt(place), marker); }
