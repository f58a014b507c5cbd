/*
 * Computes the access key for a seed and converts between byte lists and hex text.
 * KeyTextForSeedText parses the seed with BytesFromHex, then runs KeyForSeed, which masks Crc16 of
 * the seed bytes, and formats the two key bytes with HexText.
 */
#include "seedkey/SeedKey.h"

namespace seedkey {
namespace {

constexpr std::uint16_t kKeyMask = 0x4B53;

// Works bit by bit, most significant bit first: each byte is XORed into the top of the register,
// then eight shifts follow, and the polynomial is folded in whenever a one leaves bit 15.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// -1 marks a character that is no hexadecimal digit in either case.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::vector<std::uint8_t> KeyForSeed(std::span<const std::uint8_t> seed) {
    const std::uint16_t key = Crc16(seed) ^ kKeyMask;
    // The high byte comes first, so a masked value 0x1234 becomes the bytes 0x12, 0x34.
    return {static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key & 0xFF)};
}

std::optional<std::vector<std::uint8_t>> BytesFromHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    // Only the space counts as a blank, and it may even split the two digits of one byte: "A B0"
    // reads A and B as 0xAB, then the lone 0 leaves the digit count odd and gives nothing.
    for (char c : text) {
        if (c == ' ') continue;
        const int value = DigitValue(c);
        if (value < 0) return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::string> KeyTextForSeedText(std::string_view seedText) {
    const std::optional<std::vector<std::uint8_t>> seed = BytesFromHex(seedText);
    if (!seed) return std::nullopt;
    return HexText(KeyForSeed(*seed));
}

}  // namespace seedkey
