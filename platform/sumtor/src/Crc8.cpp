/*
 * Computes the CRC-8 with a 256-entry table built at compile time, so each data byte costs one
 * lookup.
 */
#include "sumtor/Sumtor.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::uint8_t kPolynomial = 0x1D;
constexpr std::uint8_t kInitial = 0xFF;
constexpr std::uint8_t kFinalXor = 0xFF;

// Entry v is the register after byte v has gone through eight polynomial steps, most significant
// bit first.
constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = static_cast<std::uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ kPolynomial : crc << 1);
        }
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();

}  // namespace

extern "C" int CRC8GetCRCByte(const unsigned char* data, int count) {
    std::uint8_t crc = kInitial;
    if (data != nullptr) {
        // A count of 0 or below skips the loop and gives 0xFF ^ 0xFF = 0; every result lies in
        // 0..255.
        for (int i = 0; i < count; ++i) crc = kTable[crc ^ data[i]];
    }
    return crc ^ kFinalXor;
}
