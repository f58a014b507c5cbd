#pragma once
// A name as people write it in ASCII, read as a word rather than letter by letter: ICU's
// "Any-Latin; Latin-ASCII" of the whole name (its contextual rules: Greek "ου" as "ou", Han in
// pinyin, one syllable apart from the next), and each transliteration into Latin that ICU ships
// for a script the name holds ("Russian-Latin/BGN" for Cyrillic, "Greek-Latin/UNGEGN" for
// Greek, "Armenian-Latin" for Armenian), followed by Latin-ASCII. Nothing else: no table of
// names or of romanizations of this system's own. The transliterators are made in the job's
// process on their first use, once per process, and only for the scripts its names hold (Han's,
// too long to compile in a job, is made for each name of the lines that write its letters:
// NarrowedRules.h); a name of Latin letters alone needs none.
#include <string>
#include <string_view>
#include <vector>

namespace afx::spelling {

// The name's spellings in ASCII, each different from the others (none for a name of Latin
// letters alone). Throws std::bad_alloc when a transliterator could not be made or an
// allocation fails: a secret is never learnt with a spelling left out.
std::vector<std::wstring> WholeNameSpellings(std::wstring_view name);

}  // namespace afx::spelling
