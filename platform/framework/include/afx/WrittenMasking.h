#pragma once
// Where text leaves the process (the log writer, stderr, the terminal) the job's secrets are
// masked, once: the places that form a line only make it one line (afx/OneLine.h). A line so
// formed may show a control or a direction control of outside text as "¤" and a line end as
// "¶"; the masker reads a control through and a line end as a separator, so the writer reads
// the line that way too: a secret that a shown control splits ("Eri¤ka") is still a spelling
// of it, and so is a short secret that shown line ends surround.
#include <span>
#include <string>
#include <string_view>

#include "afx/TextForm.h"

namespace afx {

// The line with every spelling of the job's secrets masked (afx/JobSecrets.h), also where its
// unshown characters are shown already. The result is as long as the line, place for place.
std::wstring MaskJobSecretsInLine(std::wstring_view line);

// The line masked as MaskJobSecretsInLine masks it, for a writer of UTF-16 code units: a masked
// character beyond the basic plane becomes "*" in each of its two units, as the masking of the
// written bytes masks it, so the line keeps its number of units and every other character its
// place, whether its secret was known before it was written or learnt late.
std::wstring MaskJobSecretsInUnits(std::wstring_view line);

// Bytes of text in the one form they were written in (afx/TextForm.h), masked line by line
// in that reading. A masked character becomes "*" in its form (each of its UTF-16 code units,
// or its byte), so the bytes keep their number and their places, only a secret's own characters
// change, and no NUL is ever written into the text. A zero byte of single bytes is no
// character and stays as it is; an odd last byte of UTF-16LE is no unit and stays too.
void MaskJobSecretsInBytes(std::span<char> bytes, TextForm form);

}  // namespace afx
