#pragma once
// A text of repeated syllables and two secrets that stand at every other place of it: the
// masking's hardest input, for its tests and its benchmark alike.
#include <cstddef>
#include <string>

struct RepeatedSyllables {
    std::wstring word;   // a secret a quarter as long as the text: "abab..."
    std::wstring runs;   // as long, of many runs: "ab-ab-..."
    std::wstring text;   // its first half the syllable without separators, its second with them
};

inline RepeatedSyllables RepeatedSyllablesOf(std::size_t length) {
    RepeatedSyllables made;
    while (made.word.size() < length / 4) made.word += L"ab";
    while (made.runs.size() < length / 4) made.runs += L"ab-";
    while (made.text.size() < length / 2) made.text += L"ab";
    while (made.text.size() < length) made.text += L"ab-";
    return made;
}
