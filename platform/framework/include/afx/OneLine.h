#pragma once
// The characters that no line of text may hold as they are: the controls (C0, DEL, C1), the
// line ends beyond CR and LF (NEL, the line and paragraph separators) and the controls that
// change the direction of what follows (embeddings, overrides, isolates, the direction marks).
// Raw in a line they end it, command a terminal or make the line display as another; in a file
// name they make a name that no listing shows as it is. Every writer of a line of outside text
// (the log, stderr) shows them as one visible character each, and the text never grows.
// Header only: the platform's lowest layer reports its own lines with it too.
#include <string>
#include <string_view>

#include "win32/CodePage.h"

namespace afx {

inline bool IsLineEnd(wchar_t ch) { return ch == L'\r' || ch == L'\n' || ch == 0x85 || ch == 0x2028 || ch == 0x2029; }

inline bool IsDirectionControl(wchar_t ch) {
    return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069) || ch == 0x200E || ch == 0x200F ||
           ch == 0x061C;
}

// Whether the character is one that a line cannot show as itself.
inline bool IsUnshownCharacter(wchar_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || IsLineEnd(ch) || IsDirectionControl(ch);
}

// Line ends as a pilcrow, every other such character as a currency sign: characters that every
// form of a line holds (the ANSI code page too), so the log, its copies and stderr agree.
inline wchar_t ShownCharacter(wchar_t ch) {
    if (IsLineEnd(ch)) return 0x00B6;
    return IsUnshownCharacter(ch) ? wchar_t(0x00A4) : ch;
}

// The text as one line, each such character shown.
inline std::wstring OneLine(std::wstring_view text) {
    std::wstring line(text);
    for (wchar_t& ch : line) ch = ShownCharacter(ch);
    return line;
}

// The same for a UTF-8 text (a path, an environment value), as UTF-8.
inline std::string OneLineUtf8(std::string_view text) { return win32::WideToUtf8(OneLine(win32::Utf8ToWide(text))); }

}  // namespace afx
