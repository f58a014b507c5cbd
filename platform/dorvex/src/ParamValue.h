#pragma once
// The values of service parameters: how each DSP type code is handled, and how a
// value goes into a request and comes out of an answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex {

using Bytes = std::vector<std::uint8_t>;

enum class ParamKind { UByte, UWord, ULong, SByte, SWord, SLong, Float, String, Bool, Dump, Choice, None };

// None for the codes that no setter or getter of the runtime serves.
ParamKind KindOfType(std::int32_t type);
// The DSP type code of a type name of the description files ("uword", "dump", ...).
std::optional<std::int32_t> TypeOfName(std::string_view name);
const char* KindName(ParamKind kind);

struct ParamValue {
    std::int64_t integer = 0;   // the whole-number kinds, Bool and the index of a choice
    double real = 0;            // Float
    std::string text;           // String, in Windows-1252
    Bytes bytes;                // Dump
};

// Bytes of a value in a request: numbers most significant byte first (a float as
// IEEE 754 single precision), a text as its characters or, as hexText, as the bytes
// its hexadecimal digits spell (its characters when it spells none), a dump as it
// stands, a choice as its index in one byte.
void AppendValue(Bytes& request, ParamKind kind, const ParamValue& value, bool hexText);

// A value read from an answer at offset; bytes missing from the answer read as 0 and
// a text ends at its first zero byte, unless as hexText it is every byte taken, written
// as hexadecimal digits (SpacedHex).
ParamValue ValueFromAnswer(ParamKind kind, const Bytes& answer, std::size_t offset, std::optional<std::size_t> length,
                           bool hexText = false);

// Two upper-case hexadecimal digits per byte, a blank between bytes ("0A FF").
std::string SpacedHex(const Bytes& bytes);

}  // namespace dorvex
