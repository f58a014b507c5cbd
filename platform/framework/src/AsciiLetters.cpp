/*
 * Finds a letter's ASCII spelling by binary search over a table sorted by code point; a letter
 * without an entry gives an empty view.
 */
#include "AsciiLetters.h"

#include <algorithm>
#include <iterator>

namespace afx::spelling {
namespace {
struct AsciiLetter {
    char32_t letter;
    const char* ascii;
};

// Written by generate/MakeAsciiLetters.cpp, in the order of the letters.
constexpr AsciiLetter kAsciiLetters[] = {
#include "AsciiLettersTable.inc"
};
}  // namespace

std::string_view AsciiSpellingOf(wchar_t letter) {
    const auto value = static_cast<char32_t>(letter);
    const auto* found = std::lower_bound(std::begin(kAsciiLetters), std::end(kAsciiLetters), value,
                                         [](const AsciiLetter& entry, char32_t key) { return entry.letter < key; });
    // lower_bound stops at the first entry not below the key, so an entry with another letter
    // there means the letter has none.
    if (found == std::end(kAsciiLetters) || found->letter != value) return {};
    return found->ascii;
}

}  // namespace afx::spelling
