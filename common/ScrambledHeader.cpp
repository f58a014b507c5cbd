/*
 * Checks the header line of a scrambled parameter file against the file's own bytes in memory.
 * CheckHeader fills the facts step by step from the first CR LF line and descrambles the name with
 * the start digit. It tests the name before the checksum, which SumWithBlankHeader computes over
 * the whole file.
 */
#include "ScrambledHeader.h"

#include "CrLfLines.h"
#include "Descrambler.h"
#include "win32/CodePage.h"

namespace paramfile {
namespace {

constexpr std::size_t kFieldLength = 6;

std::wstring Upper(std::string_view ansi) {
    std::wstring text = win32::AnsiToWide(ansi);
    for (wchar_t& ch : text) ch = win32::UpperChar(ch);
    return text;
}

}  // namespace

std::uint16_t SumWithBlankHeader(std::string_view fileBytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < fileBytes.size(); ++i) {
        // The first six bytes count as '0' (48), so the bytes "312345AB" sum to 6 * 48 + 65 + 66 =
        // 419.
        const unsigned char byte = i < kFieldLength ? '0' : static_cast<unsigned char>(fileBytes[i]);
        sum = static_cast<std::uint16_t>(sum + byte);
    }
    return sum;
}

HeaderCheck CheckHeader(std::string_view fileBytes, std::string_view expectedName, HeaderFacts& facts) {
    facts = HeaderFacts{};
    const std::vector<std::string_view> lines = SplitCrLfLines(fileBytes);
    if (lines.empty()) return HeaderCheck::NoHeader;
    const std::string_view header = lines.front();

    facts.firstSix = std::string(header.substr(0, kFieldLength));
    facts.startDigit = header.empty() ? '\0' : header.front();
    // Digits are read from index 1 only, and the first non-digit ends the number; a five-digit
    // value above 65535 can never equal the 16-bit sum.
    for (std::size_t i = 1; i < kFieldLength && i < header.size(); ++i) {
        const char ch = header[i];
        if (ch < '0' || ch > '9') break;
        facts.storedChecksum = facts.storedChecksum * 10 + static_cast<unsigned>(ch - '0');
    }
    facts.name = Descramble(header.size() > kFieldLength ? header.substr(kFieldLength) : std::string_view{},
                            facts.startDigit);
    if (Upper(facts.name) != Upper(expectedName)) return HeaderCheck::WrongName;

    facts.computedChecksum = SumWithBlankHeader(fileBytes);
    return facts.computedChecksum == facts.storedChecksum ? HeaderCheck::Ok : HeaderCheck::WrongChecksum;
}

}  // namespace paramfile
