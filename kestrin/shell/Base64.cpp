/*
 * Encodes bytes as base64 text. Each full three-byte group becomes four alphabet characters. A
 * last group of one or two bytes is padded with "=" up to four characters.
 */
#include "kestrin/shell/Base64.h"

// A constant array, so that it is ready before any code of the program runs.
const char g_Base64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const unsigned char* bytes, unsigned length) {
    std::string encoded;
    if (!bytes || length == 0) return encoded;
    // Four characters for each started group of three: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    encoded.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
    unsigned i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        encoded += g_Base64Alphabet[(group >> 18) & 0x3F];
        encoded += g_Base64Alphabet[(group >> 12) & 0x3F];
        encoded += g_Base64Alphabet[(group >> 6) & 0x3F];
        encoded += g_Base64Alphabet[group & 0x3F];
    }
    const unsigned rest = length - i;
    if (rest > 0) {
        // One leftover byte gives two characters and "=="; two give three characters and one "=".
        const unsigned group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        encoded += g_Base64Alphabet[(group >> 18) & 0x3F];
        encoded += g_Base64Alphabet[(group >> 12) & 0x3F];
        encoded += rest == 2 ? g_Base64Alphabet[(group >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    return encoded;
}
