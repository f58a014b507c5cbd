/*
 * Describes parameter values on the wire and maps the description files' DSP type codes to the
 * kinds that carry them. Numbers are written and read most significant byte first, in the width of
 * their kind. Texts and dumps take the rest of the answer or a given length. KindOfType and
 * TypeOfName both search the one table, kParamTypes. AppendValue fills a request, and
 * ValueFromAnswer reads the same kinds back out of an answer.
 */
#include "ParamValue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "seedkey/SeedKey.h"

namespace dorvex {
namespace {

// The DSP type codes that the description files name, and the kind that serves each.
struct NamedType {
    std::string_view name;
    std::int32_t type;
    ParamKind kind;
};

// Several codes share one kind: "ubytep" (7) and "string" (17) both give String, and "floatp" (13)
// gives Float. Codes that are missing from the table, such as 8 to 12 and 16, give None in
// KindOfType.
constexpr std::array<NamedType, 13> kParamTypes = {{
    {"ubyte", 0, ParamKind::UByte},   {"uword", 1, ParamKind::UWord},     {"ulong", 2, ParamKind::ULong},
    {"sbyte", 3, ParamKind::SByte},   {"sword", 4, ParamKind::SWord},     {"slong", 5, ParamKind::SLong},
    {"float", 6, ParamKind::Float},   {"ubytep", 7, ParamKind::String},   {"floatp", 13, ParamKind::Float},
    {"bool", 14, ParamKind::Bool},    {"dump", 15, ParamKind::Dump},      {"string", 17, ParamKind::String},
    {"choice", 18, ParamKind::Choice},
}};

// Gives the byte width of the fixed-size kinds. String, Dump and None give 0, so ReadNumber reads
// nothing for them and AppendNumber writes nothing.
std::size_t WidthOf(ParamKind kind) {
    switch (kind) {
    case ParamKind::UByte:
    case ParamKind::SByte:
    case ParamKind::Bool:
    case ParamKind::Choice:
        return 1;
    case ParamKind::UWord:
    case ParamKind::SWord:
        return 2;
    case ParamKind::ULong:
    case ParamKind::SLong:
    case ParamKind::Float:
        return 4;
    default:
        return 0;
    }
}

void AppendNumber(Bytes& request, std::uint32_t number, std::size_t width) {
    // Counts i down from width-1 to 0, so the high byte goes first. For example, 0x1234 at width 2
    // pushes 0x12 and then 0x34; bytes above the width are dropped.
    for (std::size_t i = width; i-- > 0;) request.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
}

std::uint32_t ReadNumber(const Bytes& answer, std::size_t offset, std::size_t width) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = offset + i;
        // A byte past the end of the answer counts as 0. For example, answer {0xAB} read at offset
        // 0 with width 2 gives 0xAB00, not 0xAB.
        number = (number << 8) | (at < answer.size() ? answer[at] : 0u);
    }
    return number;
}

// The bytes of the answer from offset, as many as length says or to the end.
Bytes Slice(const Bytes& answer, std::size_t offset, std::optional<std::size_t> length) {
    // An offset at or past the end gives an empty slice. Otherwise the count is clamped: with size
    // 5, offset 3 and length 4, only the 2 available bytes are taken.
    if (offset >= answer.size()) return {};
    const std::size_t available = answer.size() - offset;
    const std::size_t count = length ? std::min(*length, available) : available;
    return Bytes(answer.begin() + static_cast<std::ptrdiff_t>(offset),
                 answer.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

}  // namespace

ParamKind KindOfType(std::int32_t type) {
    for (const NamedType& named : kParamTypes) {
        // Returns the kind of the first entry whose code matches; the codes in the table are
        // distinct.
        if (named.type == type) return named.kind;
    }
    return ParamKind::None;
}

std::optional<std::int32_t> TypeOfName(std::string_view name) {
    for (const NamedType& named : kParamTypes) {
        if (named.name == name) return named.type;
    }
    return std::nullopt;
}

const char* KindName(ParamKind kind) {
    switch (kind) {
    case ParamKind::UByte: return "UBYTE";
    case ParamKind::UWord: return "UWORD";
    case ParamKind::ULong: return "ULONG";
    case ParamKind::SByte: return "SBYTE";
    case ParamKind::SWord: return "SWORD";
    case ParamKind::SLong: return "SLONG";
    case ParamKind::Float: return "FLOAT";
    case ParamKind::String: return "STRING";
    case ParamKind::Bool: return "BOOL";
    case ParamKind::Dump: return "DUMP";
    case ParamKind::Choice: return "CHOICE";
    case ParamKind::None: break;
    }
    // None and any value outside the enumerators fall through to here.
    return "no value";
}

void AppendValue(Bytes& request, ParamKind kind, const ParamValue& value, bool hexText) {
    switch (kind) {
    case ParamKind::Float:
        // The double is narrowed to single precision, and its bit pattern is written as a 4-byte
        // number.
        AppendNumber(request, std::bit_cast<std::uint32_t>(static_cast<float>(value.real)), 4);
        break;
    case ParamKind::String: {
        // With hexText the text is first tried as hexadecimal digits. If BytesFromHex gives
        // nothing, the raw characters are sent instead of failing.
        const std::optional<Bytes> spelled = hexText ? seedkey::BytesFromHex(value.text) : std::nullopt;
        if (spelled) request.insert(request.end(), spelled->begin(), spelled->end());
        else request.insert(request.end(), value.text.begin(), value.text.end());
        break;
    }
    case ParamKind::Dump:
        request.insert(request.end(), value.bytes.begin(), value.bytes.end());
        break;
    case ParamKind::None:
        break;
    default:
        // Covers the whole-number kinds, Bool and Choice. A negative value becomes its two's
        // complement, and AppendNumber keeps only the low bytes: SWord -2 becomes 0xFFFFFFFE and
        // is written as FF FE.
        AppendNumber(request, static_cast<std::uint32_t>(value.integer), WidthOf(kind));
        break;
    }
}

std::string SpacedHex(const Bytes& bytes) {
    std::string text;
    const std::string hex = seedkey::HexText(bytes);
    // Takes the hex text in pairs and puts a blank before each pair after the first. For example,
    // {0x0A, 0xFF} gives "0A FF", and an empty input gives "".
    for (std::size_t i = 0; i < hex.size(); i += 2) text += (i ? " " : "") + hex.substr(i, 2);
    return text;
}

ParamValue ValueFromAnswer(ParamKind kind, const Bytes& answer, std::size_t offset, std::optional<std::size_t> length,
                           bool hexText) {
    ParamValue value;
    // Read once for every kind; for String and Dump the width is 0, so number stays 0 and goes
    // unused.
    const std::uint32_t number = ReadNumber(answer, offset, WidthOf(kind));
    switch (kind) {
    // Casting to the narrow signed type sign-extends the value: 0xFF as SByte becomes -1, while as
    // UByte (default case) it stays 255.
    case ParamKind::SByte: value.integer = static_cast<std::int8_t>(number); break;
    case ParamKind::SWord: value.integer = static_cast<std::int16_t>(number); break;
    case ParamKind::SLong: value.integer = static_cast<std::int32_t>(number); break;
    // Any non-zero value counts as 1, so Bool reads 0 or 1.
    case ParamKind::Bool: value.integer = number != 0 ? 1 : 0; break;
    case ParamKind::Float: value.real = std::bit_cast<float>(number); break;
    case ParamKind::String: {
        const Bytes bytes = Slice(answer, offset, length);
        if (hexText) {
            value.text = SpacedHex(bytes);
            break;
        }
        // Stops at the first zero byte: 'A','B',0,'C' gives "AB". With no zero byte, every sliced
        // byte is kept.
        const auto end = std::find(bytes.begin(), bytes.end(), 0);
        value.text.assign(bytes.begin(), end);
        break;
    }
    case ParamKind::Dump: value.bytes = Slice(answer, offset, length); break;
    case ParamKind::None: break;
    // UByte, UWord, ULong and Choice keep the unsigned number as read.
    default: value.integer = number; break;
    }
    return value;
}

}  // namespace dorvex
