#pragma once
// Base64 copies of files for the return documentation: standard base64 (RFC 4648 alphabet,
// "=" padding, no line breaks).
#include <string>

// The 64 characters of the encoding, in the order of their values.
extern const char g_Base64Alphabet[65];

// Base64 of the bytes; empty input gives an empty string.
std::string Base64Encode(const unsigned char* bytes, unsigned length);
