#pragma once
// What the open elements that say they hold the key hold: the first characters of all the
// text inside each of them (in child elements and CDATA too, comments not), blanks and line
// breaks in front of it skipped. An element nested in another gets all it gets, so each open
// element holds at least as much as the ones inside it: those still filling are the innermost,
// and a piece of text is handed only to them. The work is bounded by the text's length and
// kKeyChars per element, however deep such elements nest.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class KeyTexts {
public:
    void Open() { m_texts.emplace_back(); }
    // The innermost open element's first characters, blanks behind them trimmed.
    std::wstring Close();
    bool Empty() const { return m_texts.empty(); }
    void Text(std::wstring_view text);

private:
    std::vector<std::wstring> m_texts;   // outermost first
    std::size_t m_full = 0;              // the first so many hold kKeyChars characters
    std::size_t m_started = 0;           // the first so many hold a character that is no blank
};
