#pragma once
// The value texts of the parameter fields: binary, decimal or hexadecimal digits by the
// field's type, and the bytes that their numbers take in a field.
#include <optional>
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

struct ParaByteRecord;

// Numbers of the value texts: read until the first unfit character, and never past
// what 32 bits hold.
unsigned ParseDigits(const CString& text, unsigned base);

// The base of the field's value text; none for a field without a number (a checksum place,
// a type the download does not know).
std::optional<unsigned> ValueBase(const ParaByteRecord& record);

// Whether the type is one the download knows: B, D, E, I, H or C.
bool IsKnownType(const CString& type);

// The number of a text of digits of the base as big-endian bytes, without leading zero
// bytes (none for zero), however long the text; none when the text holds any other character.
std::optional<std::vector<BYTE>> NumberBytes(const CString& text, unsigned base);

// The bits that a number of big-endian bytes needs.
int BitLength(const std::vector<BYTE>& bytes);

// The bytes of a field of that many bits: the number right-aligned in them, most significant
// byte first, or least significant byte first for a little-endian field. None when the number
// does not fit the field's bits.
std::optional<std::vector<BYTE>> FieldBytes(const std::vector<BYTE>& number, int bits, bool littleEndian);

// The hexadecimal digits of a field of that many bits: one for every whole four bits, bits / 4.
int FieldDigitCount(int bits);

// The number as the hexadecimal text of a decimal field: led by zeros to the field's digits.
// None when the number does not fit the field's bits, or when a field wider than a byte would
// need more digits than its own: its cut two digits to a byte would move them into other bytes.
// A field of a byte or less is one byte whatever its text, so its digits never move.
std::optional<CString> WidthDigits(const std::vector<BYTE>& number, int bits);

// The bytes of a field of that many bits written as a text of hexadecimal digits: the text cut
// two digits at a time from the left, one byte for every eight bits, the last byte holding the
// digits that remain (missing digits read as nothing). None when what remains for the last
// byte is more than a byte holds, or the text holds a character that is no hexadecimal digit.
std::optional<std::vector<BYTE>> CutFromLeft(const CString& digits, int bits);
