#pragma once
// The scrambling of the parameter list file and of the parameter source file: each
// byte of a line is shifted by a byte of one 15-byte key, starting at the key position
// that the file's start digit names, anew for every line.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace paramfile {

inline constexpr std::array<std::uint8_t, 15> kScrambleKey = {0xa4, 0x3c, 0x7e, 0x02, 0xd9, 0x58, 0xe1, 0x6b,
                                                               0x90, 0x27, 0xcf, 0x44, 0xb3, 0x1a, 0x6d};

// The key position of a start digit: '0' to '9' give 0 to 9, anything else 0.
int KeyStart(char startDigit);

// Every byte of the line is taken, whatever its value: a scrambled line may hold LF,
// CR and NUL bytes inside it.
std::string Descramble(std::string_view scrambled, char startDigit);
std::string Scramble(std::string_view plain, char startDigit);

}  // namespace paramfile
