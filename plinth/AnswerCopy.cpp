#include "plinth/AnswerCopy.h"

#include "common/XmlText.h"
#include "plinth/KeyMask.h"

namespace {

// Markup taken from the answer as it stands (comments, instructions, the blanks around the
// root) with its line breaks and tabs as references, so that the copy stays one line of the
// log and no answer can write lines of its own into it.
std::wstring OneLine(const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size());
    for (const wchar_t ch : text) {
        if (const wchar_t* reference = XmlLineReference(ch)) {
            line += reference;
        } else {
            line += ch;
        }
    }
    return line;
}

}  // namespace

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
    for (const Piece& piece : m_pieces) copy += piece.value ? XmlEscaped(mask(piece.text)) : OneLine(mask(piece.text));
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
