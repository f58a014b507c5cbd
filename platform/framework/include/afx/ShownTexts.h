#pragma once
// The job's shown texts (the user's id, which names the user to whoever reads the log) and where
// they stand in a text. No spelling of a secret is ever kept for them: the job's maskers mask a
// secret's characters whatever shown text they are also part of, so an id that holds the key or
// spells the name shows only its other characters. What a shown text keeps in sight is what an
// answer's copy would mask beyond the spellings, on a guess: a run of a secret that is no
// spelling of it ("4711" of the phone "0711 4711" in the id "U4711"), or another attribute value
// of a secret element that is the id.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace afx {

class ShownPlaces {
public:
    ShownPlaces(std::wstring_view text, const std::vector<std::wstring>& shown);
    // Whether the characters begin..end (end excluded) lie within one place where a shown text
    // stands.
    bool Hold(std::size_t begin, std::size_t end) const;

private:
    // Of each character, the end of the furthest shown text that begins there or before; none
    // when no shown text stands in the text.
    std::vector<std::uint32_t> m_reach;
};

// The text joins the job's shown texts; a new job (afx::ForgetJobSecrets) starts with none.
void AddJobShownText(std::wstring_view text);
// The job's shown texts as they stand.
std::vector<std::wstring> JobShownTexts();

}  // namespace afx
