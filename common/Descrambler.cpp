/*
 * Scrambling and descrambling are one byte shift run in opposite directions, so each undoes the
 * other. The key position starts where the start digit points and wraps after the last key byte.
 */
#include "Descrambler.h"

namespace paramfile {
namespace {

std::string Shift(std::string_view text, char startDigit, int direction) {
    std::string out(text);
    std::size_t position = static_cast<std::size_t>(KeyStart(startDigit));
    for (char& ch : out) {
        const int shifted = static_cast<unsigned char>(ch) + direction * kScrambleKey[position];
        // The sum wraps modulo 256. For example, a byte 0x10 less a key byte 0x20 gives -16, which
        // is kept as 0xF0.
        ch = static_cast<char>(static_cast<unsigned char>(shifted & 0xFF));
        position = (position + 1) % kScrambleKey.size();
    }
    return out;
}

}  // namespace

int KeyStart(char startDigit) {
    return startDigit >= '0' && startDigit <= '9' ? startDigit - '0' : 0;
}

std::string Descramble(std::string_view scrambled, char startDigit) {
    return Shift(scrambled, startDigit, -1);
}

std::string Scramble(std::string_view plain, char startDigit) {
    return Shift(plain, startDigit, +1);
}

}  // namespace paramfile
