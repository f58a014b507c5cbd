/*
 * Checks the parameter file helpers. Scramble and Descramble add and remove key bytes, starting at
 * a key position chosen by a start digit. SplitCrLfLines cuts a file only at CR LF. CheckHeader
 * checks a file built by paramsource::BuildFile, first its name, then its byte-sum checksum.
 * BuildFile writes a header line followed by one scrambled line for each plain line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CrLfLines.h"
#include "Descrambler.h"
#include "ParamSourceWriter.h"
#include "ScrambledHeader.h"

using namespace paramfile;

namespace {

// Each value is turned into one char, so values above 0xFF keep only their low byte.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

}  // namespace

// The expected bytes show that scrambling adds a key byte to each plain byte modulo 256. The start
// digit chooses which key byte comes first.
TEST(Descrambler, KeyPositionFollowsTheStartDigitAndWraps) {
    struct Case {
        char digit;
        std::string plain;
        std::string scrambled;
    } cases[] = {
        {'0', "AA", Bytes({(0x41 + 0xa4) & 0xFF, 0x41 + 0x3c})},
        {'9', "AA", Bytes({0x41 + 0x27, (0x41 + 0xcf) & 0xFF})},
        {'x', "A", Bytes({(0x41 + 0xa4) & 0xFF})},   // no digit: the key's first byte
        // the sixteenth byte from '0' takes the key's first byte again
        {'0', std::string(16, '\0'), Bytes({0xa4, 0x3c, 0x7e, 0x02, 0xd9, 0x58, 0xe1, 0x6b, 0x90, 0x27, 0xcf, 0x44,
                                             0xb3, 0x1a, 0x6d, 0xa4})},
    };
    // Each case is checked in both directions, so Descramble with the same digit must undo
    // Scramble.
    for (const Case& c : cases) {
        EXPECT_EQ(Scramble(c.plain, c.digit), c.scrambled) << c.digit;
        EXPECT_EQ(Descramble(c.scrambled, c.digit), c.plain) << c.digit;
    }
}

// With this key a '1' at key position 4 scrambles to LF, at position 10 to NUL, a '4'
// at position 4 to CR: such lines must come back whole from a generated file.
TEST(CrLfLines, ScrambledLfCrAndNulStayInTheirLine) {
    ASSERT_EQ(Scramble("1", '4'), "\n");
    // Four leading zeros move the fifth byte to key position 4 when the start digit is '0'.
    ASSERT_EQ(Scramble("00001", '0'), Scramble("0000", '0') + "\n");
    ASSERT_EQ(Scramble("00004", '0'), Scramble("0000", '0') + "\r");
    ASSERT_EQ(Scramble("00000000001", '0').back(), '\0');

    const std::vector<std::string> plain = {"00001XYZ", "00004XYZ", "00000000001XYZ", "1", "0000400001"};
    const std::string file = paramsource::BuildFile("F.TXT", '0', plain);
    const std::vector<std::string_view> lines = SplitCrLfLines(file);
    // One header line plus one line for each plain line, none of them split at a scrambled LF, CR
    // or NUL.
    ASSERT_EQ(lines.size(), plain.size() + 1);
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(Descramble(lines[i + 1], '0'), plain[i]) << i;
}

TEST(CrLfLines, OnlyCrLfEndsALine) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string bytes;
        V lines;
    } cases[] = {
        {"", {}},
        {"ab\r\ncd\r\n", {"ab", "cd"}},
        {"a\nb\r\nc\rd\r\n", {"a\nb", "c\rd"}},
        {std::string("a\0b\r\n", 5), {std::string_view("a\0b", 3)}},
        {"ab\r\n\r\ncd\r\n", {"ab", "", "cd"}},
        // a last line without CR LF is read whole, whatever its length
        {"ab\r\ncdef", {"ab", "cdef"}},
        {"ab\r\nc", {"ab", "c"}},
        {"ab\r\ncd\r", {"ab", "cd\r"}},
        {"ab\r\ncd\n", {"ab", "cd\n"}},
        {"abcdef", {"abcdef"}},
        {"\r", {"\r"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCrLfLines(c.bytes), c.lines) << c.bytes;
}

TEST(ScrambledHeader, ChecksNameThenChecksum) {
    // The file is built under a lower-case ".par" name.
    const std::string good = paramsource::BuildFile("XQW66660123456789_042.par", '7', {"line one", "line two"});
    HeaderFacts facts;
    // The expected name is compared without regard to case and is stored in upper case.
    ASSERT_EQ(CheckHeader(good, "xqw66660123456789_042.PAR", facts), HeaderCheck::Ok);
    EXPECT_EQ(facts.startDigit, '7');
    EXPECT_EQ(facts.name, "XQW66660123456789_042.PAR");
    EXPECT_EQ(facts.storedChecksum, facts.computedChecksum);
    EXPECT_EQ(facts.firstSix, good.substr(0, 6));

    // Changing one byte changes the byte sum, while the name still matches.
    std::string offByOne = good;
    offByOne.back() = static_cast<char>(offByOne.back() + 1);   // the last byte of the last line end
    std::string letterInChecksum = good;
    letterInChecksum[3] = 'a';                                   // read as the number of the first two digits

    struct Case {
        const char* what;
        std::string bytes;
        std::string expectedName;
        HeaderCheck result;
    } cases[] = {
        {"renamed", good, "XQW66660123456789_043.PAR", HeaderCheck::WrongName},
        {"off by one", offByOne, "XQW66660123456789_042.PAR", HeaderCheck::WrongChecksum},
        {"no line", "", "X", HeaderCheck::NoHeader},
        {"letter in the field", letterInChecksum, "XQW66660123456789_042.PAR", HeaderCheck::WrongChecksum},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckHeader(c.bytes, c.expectedName, facts), c.result) << c.what;
    CheckHeader(letterInChecksum, "XQW66660123456789_042.PAR", facts);
    // The stored checksum is read from the digits before the letter at index 3, which are the two
    // at indices 1 and 2.
    EXPECT_EQ(facts.storedChecksum, std::stoul(good.substr(1, 2)));
}

TEST(ScrambledHeader, ByteSumWrapsAt16Bits) {
    // The six zeros of the header contribute 6 × 0x30 = 288 to the sum.
    std::string file = "000000" + Scramble("A.PAR", '0') + "\r\n";
    unsigned sum = 6 * '0';
    for (std::size_t i = 6; i < file.size(); ++i) sum += static_cast<unsigned char>(file[i]);
    // Appends 0xFE bytes for as long as the sum stays at or below 0x10000.
    while (sum + 0xFE <= 0x10000) {
        file += '\xFE';
        sum += 0xFE;
    }
    // The last byte, always below 0xFE, brings the sum to exactly 0x10000. Kept to 16 bits, that
    // is 0, which matches the zero checksum field.
    file += static_cast<char>(0x10000 - sum);
    HeaderFacts facts;
    EXPECT_EQ(CheckHeader(file, "A.PAR", facts), HeaderCheck::Ok);
    EXPECT_EQ(facts.computedChecksum, 0);
}
