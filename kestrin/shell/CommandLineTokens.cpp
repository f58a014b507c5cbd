#include "kestrin/shell/CommandLineTokens.h"

#include <cwchar>

namespace {

bool startsWith(const CString& text, LPCWSTR marker) { return text.str().starts_with(marker); }

CString valueOf(const CString& option, LPCWSTR marker) {
    const int length = static_cast<int>(std::wcslen(marker));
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
    for (std::size_t i = kPositionalCount; i < m_values.size(); ++i) {
        if (!startsWith(m_values[i], marker)) continue;
        if (value) *value = valueOf(m_values[i], marker);
        return true;
    }
    return false;
}

bool CCommandLineTokens::NamesDCFlashRoad() const {
    CString road;
    FindOption(L"-d", &road);
    return road == L"DC_Flash" || road == L"DC_Flash_PL_uncoded";
}

std::vector<CString> CCommandLineTokens::OptionValues(LPCWSTR marker) const {
    std::vector<CString> values;
    for (std::size_t i = kPositionalCount; i < m_values.size(); ++i) {
        if (startsWith(m_values[i], marker)) values.push_back(valueOf(m_values[i], marker));
    }
    return values;
}
