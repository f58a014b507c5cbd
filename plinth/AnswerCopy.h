#pragma once
// The copy of an answer that the log may show, written piece by piece as the parser reads the
// answer: pieces of markup and of decoded values, so that every occurrence of a key can be
// masked in what the values say before they are escaped again.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class AnswerCopy {
public:
    void Markup(std::wstring_view text) { Add(false, text); }
    void Value(std::wstring_view text) { Add(true, text); }
    // Closes the start tag just written as an empty element.
    void CloseEmpty();
    // A key whose every occurrence the copy masks.
    void Mask(std::wstring key);
    const std::vector<std::wstring>& Keys() const { return m_keys; }
    std::wstring Render() const;

private:
    struct Piece {
        bool value;
        std::wstring text;
    };
    void Add(bool value, std::wstring_view text);

    std::vector<Piece> m_pieces;
    std::vector<std::wstring> m_keys;
    std::unordered_set<std::wstring> m_known;
};
