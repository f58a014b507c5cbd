#pragma once
// The characters that no line of text may hold as they are: the controls (C0, DEL, C1), the
// line ends beyond CR and LF (NEL, the line and paragraph separators) and the format characters
// (the zero-width space and joiners, the soft hyphen, the byte-order mark, the controls that
// change the direction of what follows, the tags). Raw in a line they end it, command a terminal,
// make the line display as another or vanish from it; in a file name they make a name that no
// listing shows as it is. Every writer of a line of outside text
// (the log, stderr) shows them as one visible character each, and the text never grows.
// Header only: the platform's lowest layer reports its own lines with it too.
#include <string>
#include <string_view>

#include "win32/CodePage.h"

namespace afx {

inline bool IsLineEnd(wchar_t ch) { return ch == L'\r' || ch == L'\n' || ch == 0x85 || ch == 0x2028 || ch == 0x2029; }

// The format characters (Unicode's general category Cf): shown as nothing or as a change of
// the text around them, the controls of the text's direction among them.
inline bool IsFormatCharacter(wchar_t ch) {
    struct Range {
        wchar_t first;
        wchar_t last;
    };
    static constexpr Range kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    if (ch < kFormat[0].first) return false;
    for (const Range& range : kFormat) {
        if (ch >= range.first && ch <= range.last) return true;
    }
    return false;
}

// Whether the character is one that a line cannot show as itself.
inline bool IsUnshownCharacter(wchar_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || IsLineEnd(ch) || IsFormatCharacter(ch);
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
