#include "plinth/AnswerCopy.h"

#include "common/XmlText.h"
#include "plinth/KeyMask.h"

void AnswerCopy::CloseEmpty() {
    if (!m_pieces.empty() && !m_pieces.back().value && m_pieces.back().text.ends_with(L'>')) {
        m_pieces.back().text.insert(m_pieces.back().text.size() - 1, L"/");
    }
}

void AnswerCopy::Mask(std::wstring key) {
    if (!key.empty() && m_known.insert(key).second) m_keys.push_back(std::move(key));
}

std::wstring AnswerCopy::Render() const {
    const KeyMask mask(m_keys);
    std::wstring copy;
    for (const Piece& piece : m_pieces) copy += piece.value ? XmlEscaped(mask(piece.text)) : mask(piece.text);
    // Once more over the whole: a key may stand across pieces, in names and markup.
    return mask(std::move(copy));
}

void AnswerCopy::Add(bool value, std::wstring_view text) {
    // Text that the parser hands over in parts is one value: a key split by a reference is
    // still found.
    if (value && !m_pieces.empty() && m_pieces.back().value) {
        m_pieces.back().text += text;
    } else {
        m_pieces.push_back({value, std::wstring(text)});
    }
}
