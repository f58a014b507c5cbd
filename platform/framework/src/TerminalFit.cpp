/*
 * Measures and fits text for a terminal window. Widths come from ICU's general category and East
 * Asian width, escape sequences count as zero-width units, and FoldToColumns inserts line breaks
 * while carrying the cursor column across calls through its reference argument.
 */
#include "TerminalFit.h"

#include <unicode/uchar.h>

namespace afx {

namespace {

constexpr wchar_t kEscape = 0x1B;

// The length of the escape sequence at `at`: ESC "[" parameters and a final byte, or ESC and
// one character.
std::size_t EscapeLength(std::wstring_view text, std::size_t at) {
    // An ESC at the very end, or a CSI without its final byte, takes the rest of the text, so a
    // cut-off sequence is never split or measured.
    if (at + 1 >= text.size()) return text.size() - at;
    if (text[at + 1] != L'[') return 2;
    std::size_t end = at + 2;
    while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
    return end < text.size() ? end - at + 1 : text.size() - at;
}

}  // namespace

int CharacterColumns(wchar_t ch) {
    const auto code = static_cast<UChar32>(ch);
    const auto kind = u_charType(code);
    // These draw over or between other characters, so they add no column; ESC itself is a control
    // character.
    if (kind == U_NON_SPACING_MARK || kind == U_ENCLOSING_MARK || kind == U_FORMAT_CHAR || kind == U_CONTROL_CHAR) return 0;
    const auto width = u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

int TextColumns(std::wstring_view text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == kEscape) {
            at += EscapeLength(text, at);
            continue;
        }
        columns += CharacterColumns(text[at++]);
    }
    return columns;
}

std::wstring CutToColumns(std::wstring_view text, int columns) {
    std::wstring cut;
    int used = 0;
    for (const wchar_t ch : text) {
        const int width = CharacterColumns(ch);
        // A wide character that would overflow the last column is dropped whole rather than drawn
        // half.
        if (used + width > columns) break;
        cut += ch;
        used += width;
    }
    return cut;
}

std::wstring FoldToColumns(std::wstring_view text, int columns, int& column) {
    if (columns <= 0) return std::wstring(text);
    std::wstring out;
    out.reserve(text.size() + text.size() / static_cast<std::size_t>(columns) + 1);
    // A blank of this call's output on the current line, after which the line may break.
    std::size_t blank = std::wstring::npos;
    for (std::size_t at = 0; at < text.size();) {
        const wchar_t ch = text[at];
        if (ch == kEscape) {
            const std::size_t length = EscapeLength(text, at);
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        ++at;
        if (ch == L'\r' || ch == L'\n') {
            out += ch;
            column = 0;
            blank = std::wstring::npos;
            continue;
        }
        const int width = CharacterColumns(ch);
        // column > 0: a character wider than the whole window still goes onto an empty line,
        // rather than breaking without end.
        if (column + width > columns && column > 0) {
            if (ch == L' ') {
                // The blank at the break is the break.
                out += L'\n';
                column = 0;
                blank = std::wstring::npos;
                continue;
            }
            if (blank != std::wstring::npos) {
                out[blank] = L'\n';
                // Example: 10 columns, "hello world". "d" would reach column 11, so the blank
                // after "hello" becomes the break and column restarts at 4, the width of "worl".
                column = TextColumns(std::wstring_view(out).substr(blank + 1));
                blank = std::wstring::npos;
            }
            if (column + width > columns && column > 0) {
                out += L'\n';
                column = 0;
            }
        }
        // A blank at the start of a line is not remembered, so breaking there never leaves an
        // empty line.
        if (ch == L' ' && column > 0) blank = out.size();
        out += ch;
        column += width;
    }
    return out;
}

}  // namespace afx
