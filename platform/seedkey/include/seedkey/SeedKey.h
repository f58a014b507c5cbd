#pragma once
// The seed/key rule of the access protection: the one calculation with which the
// simulated ECUs check a key and the test back-end answers a key calculation.
//
// The key is two bytes: the CRC-16 (polynomial 0x1021, initial value 0xFFFF, no
// reflection, no final XOR) over the seed bytes, XOR 0x4B53, most significant byte first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace seedkey {

std::vector<std::uint8_t> KeyForSeed(std::span<const std::uint8_t> seed);

// The bytes that a text of hexadecimal digits spells (either case; blanks are
// skipped); nothing for any other text or an odd number of digits.
std::optional<std::vector<std::uint8_t>> BytesFromHex(std::string_view text);
// Two upper-case hexadecimal digits per byte, without separators.
std::string HexText(std::span<const std::uint8_t> bytes);

// The key as the back-end hands it out: four upper-case hexadecimal digits, for a
// seed given as hexadecimal text; nothing when the seed text is no such text.
std::optional<std::string> KeyTextForSeedText(std::string_view seedText);

}  // namespace seedkey
