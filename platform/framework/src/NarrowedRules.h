#pragma once
// The transliterations into Latin whose rules are too long to compile in a job (Han-Latin: some
// 40,000 letters, a tenth of a second and more), and those that call them (Han-Latin/Names),
// made for one text. Most of their lines write each letter of a set alike ("[张章] > zhāng;"):
// of those, only the lines that write a letter the text holds are kept, with those letters
// alone; every other line (context, the call of another transliteration) stays as ICU ships
// it, in its place. A line whose letters the text does not hold never matches in it, so for
// that text the transliterator writes exactly what ICU's own writes. The lines are read from
// ICU when the library is built (generate/MakeAsciiLetters.cpp).
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>
#include <vector>

namespace afx::spelling {

// Whether `id` is one of them.
bool IsNarrowed(std::string_view id);

// The scripts' own transliterations among them (Han-Latin), those that Any-Latin calls.
std::vector<std::string_view> NarrowedOwnIds();

// The rules of `id` for `text`, and how many of the text's letters its tables write (none: the
// text holds no letter the transliteration writes by its tables). Empty when `id` is none of
// them, bogus when they cannot be written (out of memory). A call of another of them within is
// given as that one's rules for the text.
icu::UnicodeString NarrowedRules(std::string_view id, const icu::UnicodeString& text, std::size_t* written = nullptr);

// A transliterator of `rules`; nullptr when it cannot be made (out of memory).
std::unique_ptr<icu::Transliterator> TransliteratorOf(const icu::UnicodeString& rules);

}  // namespace afx::spelling
