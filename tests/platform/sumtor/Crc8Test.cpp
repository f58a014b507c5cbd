#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sumtor/Sumtor.h"

namespace {

int Crc(const std::vector<unsigned char>& bytes) {
    return CRC8GetCRCByte(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(Crc8, MatchesTheReferenceValuesOfItsDefinition) {
    // The check value and the published examples of this CRC (CRC-8/SAE-J1850).
    struct Case {
        std::vector<unsigned char> bytes;
        int crc;
    };
    const std::string check = "123456789";
    const Case cases[] = {
        {std::vector<unsigned char>(check.begin(), check.end()), 0x4B},
        {{}, 0x00},                       // nothing to run over: init XOR final
        {{0x00}, 0x3B},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0x74},
        {{0x00, 0x00, 0x00, 0x00}, 0x59},
        {{0xF2, 0x01, 0x83}, 0x37},
        {{0x0F, 0xAA, 0x00, 0x55}, 0x79},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc(c.bytes), c.crc) << c.bytes.size() << " bytes";
}

TEST(Crc8, AnEmptyOrMissingBlockIsTheEmptyBlock) {
    const unsigned char byte = 0x12;
    EXPECT_EQ(CRC8GetCRCByte(nullptr, 5), 0x00);
    EXPECT_EQ(CRC8GetCRCByte(&byte, 0), 0x00);
    EXPECT_EQ(CRC8GetCRCByte(&byte, -3), 0x00);
}

}  // namespace
