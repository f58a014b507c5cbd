#pragma once
// Texts fitted to the width of a terminal's window, so that no line the program draws is wider
// than the window: a wider line would wrap, and a live line redrawn in place would leave its
// wrapped part behind.
#include <string>
#include <string_view>

namespace afx {

// The columns a character takes: 2 for East Asian wide and fullwidth characters, 0 for
// combining marks and format characters, 1 for every other.
int CharacterColumns(wchar_t ch);
// The columns of a text; escape sequences take none.
int TextColumns(std::wstring_view text);
// The text cut to at most `columns` columns.
std::wstring CutToColumns(std::wstring_view text, int columns);
// The text for a window `columns` wide whose cursor stands at `column`: a line that would grow
// wider is broken, at its last blank where it has one; escape sequences take no column, CR and
// LF start a line. `column` then says where the cursor stands. columns <= 0 (a width nobody
// told): the text as it is.
std::wstring FoldToColumns(std::wstring_view text, int columns, int& column);

}  // namespace afx
