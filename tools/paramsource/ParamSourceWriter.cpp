/*
 * Assembles parameter source file text: DataLine and RecordLine lay out plain lines, and BuildFile
 * scrambles the uppercased name and the lines, then writes a checksum into the header.
 */
#include "ParamSourceWriter.h"

#include <cstdio>

#include "common/Descrambler.h"
#include "common/ScrambledHeader.h"
#include "win32/CodePage.h"

namespace paramsource {

std::string DataLine(std::string_view fin, std::string_view parameterText) {
    constexpr std::size_t kTextColumn = 22;
    std::string line(fin);
    // A FIN shorter than 22 characters is padded with '0', e.g. 17 characters get five; a longer
    // one is kept whole.
    if (line.size() < kTextColumn) line.append(kTextColumn - line.size(), '0');
    line += parameterText;
    return line;
}

std::string RecordLine(std::string_view group, int mode, int firstBit, int lastBit, char type,
                       std::string_view value) {
    char fields[32];
    // Mode 10, bits 5 and 12, type 'A' give "0A000005012A"; masking and modulo keep the widths
    // fixed for values in range.
    std::snprintf(fields, sizeof fields, "%02X000%03d%03d%c", mode & 0xFF, firstBit % 1000, lastBit % 1000, type);
    std::string line(group);
    // Pads a short group with '0' or cuts a long one to ten characters.
    line.resize(10, '0');
    return line + fields + std::string(value);
}

std::string BuildFile(std::string_view fileName, char startDigit, const std::vector<std::string>& plainLines,
                      LastLineEnd lastLineEnd) {
    std::wstring upper = win32::AnsiToWide(fileName);
    for (wchar_t& ch : upper) ch = win32::UpperChar(ch);
    std::string file(1, startDigit);
    file += "00000";
    file += paramfile::Scramble(win32::WideToAnsi(upper), startDigit);
    file += "\r\n";
    for (const std::string& line : plainLines) file += paramfile::Scramble(line, startDigit) + "\r\n";
    // With no data lines this drops the header's own CR LF.
    if (lastLineEnd == LastLineEnd::None) file.resize(file.size() - 2);

    char checksum[8];
    // The sum is taken while the header still holds "00000", then replaces those five digits.
    std::snprintf(checksum, sizeof checksum, "%05u", static_cast<unsigned>(paramfile::SumWithBlankHeader(file)));
    file.replace(1, 5, checksum);
    return file;
}

}  // namespace paramsource
