/*
 * Finds an ECU's coding description and the coding-file settings that apply to it, and reads or
 * writes fragment values inside a domain's bytes. A number fragment's bytes are read as one
 * big-endian number in a uint64_t; its bitLength bits from bitPosition are masked out. Writing
 * reads that span, replaces only those bits and writes it back. A coding file applies to an ECU
 * when it names the ECU by NameKey or names none. The setting lookups return pointers into
 * session.ccfFiles. ApplyMeaning writes a meaning's value into a domain's bytes according to the
 * fragment's type.
 */
#include "CodingModel.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Ansi.h"
#include "DescriptionReader.h"
#include "JsonReader.h"

namespace dorvex {
namespace {

// The coding files that apply to the ECU.
template <class Visit>
void ForEachCodingFile(const Session& session, const std::string& ecuKey, Visit visit) {
    // Visits files in the order of session.ccfFiles, so found settings keep that order.
    for (const CcfDescription& ccf : session.ccfFiles) {
        if (ccf.coding.ecu.empty() || NameKey(ccf.coding.ecu) == ecuKey) visit(ccf.coding);
    }
}

// The bytes that hold the bits of a number fragment, as one number.
std::size_t SpanBytes(const CodingFragmentDescription& f) { return (f.bitPosition + f.bitLength + 7u) / 8u; }

// For example, bit 3 and 10 bits give 0x3FF << 3 = 0x1FF8. bitLength is at most 32, so the shift
// stays within 64 bits.
std::uint64_t Mask(const CodingFragmentDescription& f) { return ((std::uint64_t{1} << f.bitLength) - 1) << f.bitPosition; }

std::uint64_t ReadSpan(const Bytes& domain, const CodingFragmentDescription& f) {
    std::uint64_t span = 0;
    // For example, bytes 12 34 give 0x1234. at() throws std::out_of_range if the span runs past
    // the domain's bytes.
    for (std::size_t i = 0; i < SpanBytes(f); ++i) span = span << 8 | domain.at(f.bytePosition + i);
    return span;
}

void WriteSpan(Bytes& domain, const CodingFragmentDescription& f, std::uint64_t span) {
    // Goes from the span's last byte back to its first, taking the lowest byte of span each time;
    // this undoes ReadSpan.
    for (std::size_t i = SpanBytes(f); i-- > 0; span >>= 8) domain.at(f.bytePosition + i) = static_cast<std::uint8_t>(span);
}

// Hexadecimal digits, blanks between bytes allowed; nothing when they spell no bytes.
std::optional<Bytes> HexValue(const std::string& text) {
    try {
        // The throwaway reader's HexBytes signals bad digits with DescriptionError, which becomes
        // nullopt here.
        return JsonReader("").HexBytes(JsonReader::json(text), "value");
    } catch (const DescriptionError&) {
        return std::nullopt;
    }
}

}  // namespace

const EcuDescription& EcuDescriptionOf(const Session& session, const std::string& ecuKey) {
    // at() throws for an ECU key the session does not hold.
    return session.ecus.at(ecuKey).description;
}

const CodingDescription& CodingOf(const Session& session, const std::string& ecuKey) {
    return EcuDescriptionOf(session, ecuKey).coding;
}

std::vector<const DefaultStringSetting*> DefaultStringsOf(const Session& session, const std::string& ecuKey,
                                                          const std::string& domain) {
    std::vector<const DefaultStringSetting*> found;
    ForEachCodingFile(session, ecuKey, [&](const CcfCoding& coding) {
        for (const DefaultStringSetting& setting : coding.defaultStrings) {
            // Matches the domain's name exactly.
            if (setting.domain == domain) found.push_back(&setting);
        }
    });
    return found;
}

std::vector<const MeaningSetting*> MeaningsOf(const Session& session, const std::string& ecuKey,
                                              const std::string& fragment) {
    std::vector<const MeaningSetting*> found;
    ForEachCodingFile(session, ecuKey, [&](const CcfCoding& coding) {
        for (const MeaningSetting& setting : coding.meanings) {
            if (setting.fragment == fragment) found.push_back(&setting);
        }
    });
    return found;
}

bool IsRefused(const Session& session, const std::string& ecuKey, const std::string& partNumber) {
    bool refused = false;
    ForEachCodingFile(session, ecuKey, [&](const CcfCoding& coding) {
        const auto& list = coding.refusedPartNumbers;
        // A part number is refused if any applying file lists it.
        refused = refused || std::find(list.begin(), list.end(), partNumber) != list.end();
    });
    return refused;
}

bool IsFor(const CodingPart& part, const std::string& partNumber, std::int32_t partVersion) {
    // A part without a partNumber never matches. A part without zgs matches every part version.
    return part.partNumber == partNumber && (!part.zgs || *part.zgs == partVersion);
}

std::uint32_t ReadNumber(const Bytes& domain, const CodingFragmentDescription& f) {
    // For example, span 0x1234 with bit 3 and 10 bits: 0x1234 & 0x1FF8 = 0x1230, and >> 3 gives
    // 0x246.
    return static_cast<std::uint32_t>((ReadSpan(domain, f) & Mask(f)) >> f.bitPosition);
}

void WriteNumber(Bytes& domain, const CodingFragmentDescription& f, std::uint32_t value) {
    // The mask drops value bits beyond bitLength and keeps the other bits of the span as they
    // were.
    const std::uint64_t span = (ReadSpan(domain, f) & ~Mask(f)) | ((std::uint64_t{value} << f.bitPosition) & Mask(f));
    WriteSpan(domain, f, span);
}

Bytes ReadField(const Bytes& domain, const CodingFragmentDescription& f) {
    const auto begin = domain.begin() + f.bytePosition;
    // Takes bitLength / 8 bytes from bytePosition. The reader makes dumps and strings whole bytes
    // and keeps them inside the domain's length.
    return Bytes(begin, begin + f.bitLength / 8);
}

void WriteField(Bytes& domain, const CodingFragmentDescription& f, const Bytes& value) {
    const std::size_t length = f.bitLength / 8u;
    // A shorter value is padded with zeros up to the field's length.
    for (std::size_t i = 0; i < length; ++i) domain.at(f.bytePosition + i) = i < value.size() ? value[i] : 0;
}

float ReadFloat(const Bytes& domain, const CodingFragmentDescription& f) {
    // Reinterprets the 32 bits as a float. The reader demands 32 bits from bit 0, so these are
    // four bytes, most significant first.
    return std::bit_cast<float>(ReadNumber(domain, f));
}

void WriteFloat(Bytes& domain, const CodingFragmentDescription& f, float value) {
    WriteNumber(domain, f, std::bit_cast<std::uint32_t>(value));
}

// failure is written only when false is returned, and must then be non-null.
bool ApplyMeaning(Bytes& domain, const CodingFragmentDescription& f, const MeaningSetting& meaning,
                  std::string* failure) {
    const auto refuse = [&](const std::string& why) {
        *failure = "the meaning " + meaning.part.name + " of fragment " + f.name + " " + why;
        return false;
    };
    switch (f.type) {
    case FragmentType::Choice: {
        if (!meaning.text) return refuse("names no choice");
        const auto it = std::find_if(f.choices.begin(), f.choices.end(),
                                     [&](const FragmentChoice& c) { return c.name == *meaning.text; });
        if (it == f.choices.end()) return refuse("names no choice of the fragment");
        WriteNumber(domain, f, it->value);
        return true;
    }
    case FragmentType::ULong:
        // The range check comes before the cast so that converting to uint64 is defined;
        // 4294967296 is 2^32.
        if (!meaning.number || *meaning.number < 0 || *meaning.number >= 4294967296.0) return refuse("holds no number");
        // For example, 20 in 4 bits is refused, because 20 >> 4 is 1. Fractions are cut off: 3.7
        // writes 3.
        if (f.bitLength < 32 && static_cast<std::uint64_t>(*meaning.number) >> f.bitLength != 0) {
            return refuse("does not fit its bits");
        }
        WriteNumber(domain, f, static_cast<std::uint32_t>(*meaning.number));
        return true;
    case FragmentType::Float:
        if (!meaning.number) return refuse("holds no number");
        WriteFloat(domain, f, static_cast<float>(*meaning.number));
        return true;
    case FragmentType::Dump: {
        // The text is read as hex. For example, "01 A2" gives two bytes and needs at least 16
        // bits; fewer bytes are padded with zeros.
        const std::optional<Bytes> bytes = meaning.text ? HexValue(*meaning.text) : std::nullopt;
        if (!bytes || bytes->size() > f.bitLength / 8u) return refuse("holds no bytes that fit");
        WriteField(domain, f, *bytes);
        return true;
    }
    case FragmentType::String:
        if (!meaning.text || meaning.text->size() > f.bitLength / 8u) return refuse("holds no text that fits");
        // The text's characters are written as they are, padded with zeros.
        WriteField(domain, f, Bytes(meaning.text->begin(), meaning.text->end()));
        return true;
    }
    // Reached only for a value outside the five types.
    return refuse("is of no known type");
}

const ServiceDescription* WriteServiceOf(const EcuDescription& ecu, const CodingDomainDescription& domain) {
    for (const ServiceDescription& service : ecu.diag.services) {
        if (service.name == domain.writeService) return &service;
    }
    return nullptr;
}

std::optional<std::uint16_t> WrittenIdentifier(const EcuDescription& ecu, const CodingDomainDescription& domain) {
    const ServiceDescription* service = WriteServiceOf(ecu, domain);
    // The request must begin with 0x2E; the identifier is bytes 1 and 2, high byte first. For
    // example, 2E 01 23 gives 0x0123.
    if (!service || service->request.size() < 3 || service->request[0] != 0x2E) return std::nullopt;
    return static_cast<std::uint16_t>(service->request[1] << 8 | service->request[2]);
}

std::int32_t TypeCode(FragmentType type) {
    switch (type) {
    // These numbers are what DIGetPreparationType reports; any other value gives 20.
    case FragmentType::Choice: return 18;
    case FragmentType::ULong: return 2;
    case FragmentType::Float: return 6;
    case FragmentType::Dump: return 15;
    case FragmentType::String: return 17;
    }
    return 20;
}

}  // namespace dorvex
