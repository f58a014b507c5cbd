#pragma once
// Texts of the job as the terminal shows them. They come from outside the program too (ECU
// answers, file names of a data carrier): control characters must not reach the terminal as
// commands.
#include <string>
#include <string_view>
#include <vector>

#include "afx/OneLine.h"

namespace afx {

// A tab becomes a blank, every other character that a line cannot show as itself (a control,
// a line end, a direction control) "?".
inline std::wstring PrintableText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t ch : text) out += IsUnshownCharacter(ch) ? (ch == L'\t' ? L' ' : L'?') : ch;
    return out;
}

// The text line by line, each printable; "\r\n", "\n\r", "\n" and "\r" each end one line.
inline std::vector<std::wstring> PrintableLines(std::wstring_view text) {
    std::vector<std::wstring> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r' || ch == L'\n') {
            const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
            if ((next == L'\r' || next == L'\n') && next != ch) ++i;
            lines.emplace_back();
        } else {
            lines.back() += ch;
        }
    }
    for (auto& line : lines) line = PrintableText(line);
    return lines;
}

}  // namespace afx
