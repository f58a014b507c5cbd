#pragma once
// The header line of a scrambled parameter file: the start digit, five checksum digits
// and the file's own name, scrambled. The checksum is the 16-bit byte sum of the whole
// file with its first six bytes read as "000000"; it is summed from the bytes in
// memory, so checking a file never changes it.
#include <cstdint>
#include <string>
#include <string_view>

namespace paramfile {

enum class HeaderCheck {
    Ok,
    NoHeader,        // the file has no line at all
    WrongName,       // the scrambled name is not the file's own name
    WrongChecksum,   // the byte sum differs from the header's checksum
};

struct HeaderFacts {
    char startDigit = '\0';
    std::string firstSix;           // start digit and checksum field as they stand
    unsigned storedChecksum = 0;    // the decimal number at the start of the field
    std::string name;               // the descrambled name
    std::uint16_t computedChecksum = 0;
};

// The byte sum with the first six bytes counted as '0'.
std::uint16_t SumWithBlankHeader(std::string_view fileBytes);

// Reads the header of the file's bytes into facts (as far as it gets) and checks the
// name - without regard to case, in Windows-1252 - and then the checksum.
HeaderCheck CheckHeader(std::string_view fileBytes, std::string_view expectedName, HeaderFacts& facts);

}  // namespace paramfile
