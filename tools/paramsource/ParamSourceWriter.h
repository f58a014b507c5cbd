#pragma once
// Writes parameter source files of the legacy download as the vehicle data brings them:
// a header (start digit, checksum, the file's own name scrambled) and scrambled data
// lines, each ended by CR LF. Used by the tests and by the demo workshop.
#include <string>
#include <string_view>
#include <vector>

namespace paramsource {

// A data line: the FIN, filler up to column 22, then the parameter text (which must
// hold no blank: the reader cuts the line at its first blank).
std::string DataLine(std::string_view fin, std::string_view parameterText);

// A parameter record of a part-number block: GRP (ten characters), MODE (two hex
// digits), STAR and ENDE (three decimal digits each), TYPE and the value text.
std::string RecordLine(std::string_view group, int mode, int firstBit, int lastBit, char type,
                       std::string_view value);

// Whether the file's last line ends with CR LF, as every written file's does, or the file
// stops right after the last line's text.
enum class LastLineEnd { CrLf, None };

// The whole file: header for fileName (its name without folder) with the checksum
// written, then every plain data line scrambled.
std::string BuildFile(std::string_view fileName, char startDigit, const std::vector<std::string>& plainLines,
                      LastLineEnd lastLineEnd = LastLineEnd::CrLf);

}  // namespace paramsource
