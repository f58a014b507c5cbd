#pragma once
// Where text leaves the process (the log writer, stderr, the terminal) the job's secrets are
// masked, once: the places that form a line only make it one line (afx/OneLine.h). A line so
// formed may show a control or a direction control of outside text as "¤" and a line end as
// "¶"; the masker reads a control through and a line end as a separator, so the writer reads
// the line that way too: a secret that a shown control splits ("Eri¤ka") is still a spelling
// of it, and so is a short secret that shown line ends surround.
#include <string>
#include <string_view>

namespace afx {

// The line with every spelling of the job's secrets masked (afx/JobSecrets.h), also where its
// unshown characters are shown already. The result is as long as the line, place for place.
std::wstring MaskJobSecretsInLine(std::wstring_view line);

// Bytes of the log in whatever form a writer handed them over (UTF-16LE lines, a byte-order
// mark, lines of single Windows-1252 bytes, even an odd count of bytes that shifts the UTF-16
// behind it): read line by line as UTF-16LE at both alignments and as Windows-1252, and masked
// in each reading. A masked character becomes "*" in the form it was read in (each of its
// UTF-16 code units, or its byte), so the bytes keep their number and their places.
void MaskJobSecretsInLogBytes(std::string& bytes);

}  // namespace afx
