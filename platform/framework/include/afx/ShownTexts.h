#pragma once
// Where the job's shown texts (the user's id, afx::AddJobShownText) stand in a text. A spelling
// of a secret that lies within one of them stays as it stands, since the id names the user to
// whoever reads the log; one that reaches beyond it is masked whole, its characters inside the
// shown text too, so a shown text never brings a part of a secret back ("BF" of the key "BFE1").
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

// The job's shown texts as they stand.
std::vector<std::wstring> JobShownTexts();

}  // namespace afx
