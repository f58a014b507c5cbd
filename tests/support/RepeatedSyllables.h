#pragma once
// A text of repeated syllables and two secrets that stand at every other place of it: the
// masking's hardest input, for its tests and its benchmark alike.
#include <cstddef>
#include <string>

struct RepeatedSyllables {
    std::wstring word;   // a secret half as long as the text: "abab..."
    std::wstring runs;   // a quarter as long, of many runs: "ab-ab-..."
    // The word, a blank, then the syllable with separators: the word is a whole token (a secret
    // matches only so), and within it a shorter spelling of the syllable would end at every other
    // place; the secret of runs stands at every other place of the rest.
    std::wstring text;
};

inline RepeatedSyllables RepeatedSyllablesOf(std::size_t length) {
    RepeatedSyllables made;
    while (made.word.size() < length / 2) made.word += L"ab";
    while (made.runs.size() < length / 4) made.runs += L"ab-";
    made.text = made.word + L" ";
    while (made.text.size() < length) made.text += L"ab-";
    return made;
}
