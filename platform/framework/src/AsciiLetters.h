#pragma once
// Letters as they are written in ASCII ("ł" as "l", "ж" as "z"): ICU's "Any-Latin; Latin-ASCII"
// transliteration of each letter and digit beyond ASCII that is not of a script written without
// spaces, kept where it gives ASCII alone, reduced to its letters and digits in small letters.
// The table is worked out when the library is built: ICU's transliterator compiles its rules on
// first use, takes a hundred thousand allocations for it and crashes when one of them fails,
// which a job must survive while it masks its last lines.
#include <string_view>

namespace afx::spelling {

// The letter in ASCII; empty where the transliteration gives none.
std::string_view AsciiSpellingOf(wchar_t letter);

}  // namespace afx::spelling
