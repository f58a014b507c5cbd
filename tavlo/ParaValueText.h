#pragma once
// The value texts of the parameter fields: binary, decimal or hexadecimal digits by the
// field's type, and the bits that their numbers need.
#include <optional>

#include "afx/CString.h"

struct ParaByteRecord;

// Numbers of the value texts: read until the first unfit character, and never past
// what 32 bits hold.
unsigned ParseDigits(const CString& text, unsigned base);

// The base of the field's value text; none for a field without a number (a checksum place,
// an unknown type).
std::optional<unsigned> ValueBase(const ParaByteRecord& record);

// Whether the text holds digits of the base and nothing else.
bool IsNumberText(const CString& text, unsigned base);

// The bits of the field that its value can reach the ECU in; none for a field without a number.
std::optional<int> ValueBits(const ParaByteRecord& record);

// The bits that the number of a value text needs, read as far as ParseDigits reads it but
// without its 32-bit bound; more than 64 reads as 65.
int BitsNeeded(const CString& text, unsigned base);

// The number of a text of digits in exactly count digits: leading zeros dropped or added,
// so that a value that fits keeps every one of its digits in its place.
CString DigitsOf(const CString& text, int count);
