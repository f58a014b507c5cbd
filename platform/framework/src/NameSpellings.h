#pragma once
// A name as people write it in ASCII, read as a word rather than letter by letter: ICU's
// "Any-Latin; Latin-ASCII" of the whole name (its contextual rules: Greek "ου" as "ou", Han in
// pinyin, one syllable apart from the next), and for a name of a script the romanizations its
// people usually write: Greek (UNGEGN "Chatzidakis", BGN "Dinos"), the Cyrillic of Russian,
// Ukrainian, Belarusian, Serbian, Macedonian, Bulgarian and Kazakh (BGN: "Zhukov", "Mykola",
// "Djordjevic", "Gjorgjiev"), Han surnames ("Shan"), kana ("Sato"), Hangul syllable by syllable,
// Hebrew, Arabic and Hindi ("Sharma"). The transliterations are made by a child forked for
// the name: ICU builds its registry and compiles a script's rules on their first use with up to a
// hundred thousand allocations and crashes when one of them fails, which a job must survive
// while it learns a secret; and a registry made when the library is loaded would cost every
// process that loads the framework half a second, where most learn no such name.
#include <string>
#include <string_view>
#include <vector>

namespace afx::spelling {

// The name's spellings in ASCII, each different from the others (none for a name of ASCII
// letters alone). Throws std::bad_alloc when the child could not be made or gave no whole answer
// within its time (it crashed, ran out of memory or hung), or an allocation fails: a secret is
// never learnt with a spelling left out.
std::vector<std::wstring> WholeNameSpellings(std::wstring_view name);

}  // namespace afx::spelling
