#pragma once
// What the descriptions say about variant coding: an ECU description's coding domains
// and fragments, and a coding file's default strings, meanings and refused part numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ParamValue.h"

namespace dorvex {

// The coding bytes of one domain, written by one service of the ECU description.
struct CodingDomainDescription {
    std::string name;
    std::size_t length = 0;              // bytes
    std::string writeService;            // a service of "services"; its request 2E hi lo names the DID
    Bytes defaultCoding;                 // at most length bytes; the rest of the domain is zeros
};

enum class FragmentType { Choice, ULong, Float, Dump, String };

struct FragmentChoice {
    std::string name;
    std::uint32_t value = 0;             // the enumeration value, which the fragment's bits hold
};

// A value inside a domain's bytes. The bytes from bytePosition on are read as one
// number, most significant byte first, and the value is bitLength bits of it from bit
// bitPosition (0 the lowest) up. A dump or text takes whole bytes from bytePosition.
struct CodingFragmentDescription {
    std::string name;
    std::string qualifier;
    std::size_t domain = 0;              // index into the domains
    std::uint16_t bytePosition = 0;
    std::uint8_t bitPosition = 0;
    std::uint16_t bitLength = 8;
    std::uint16_t accessLevels[2] = {0, 0};
    FragmentType type = FragmentType::ULong;
    std::optional<std::string> unit;
    std::vector<FragmentChoice> choices;
};

struct CodingDescription {
    std::vector<CodingDomainDescription> domains;
    std::vector<CodingFragmentDescription> fragments;
};

// Who a default string or meaning is coded for.
struct CodingPart {
    std::string name;
    std::optional<std::string> partNumber;
    std::optional<std::int32_t> zgs;     // the part version
    std::uint16_t accessLevel = 0;
    std::string text3;
};

struct DefaultStringSetting {
    std::string domain;
    CodingPart part;
    Bytes bytes;                         // the domain's whole coding
};

// value: a choice's name, a number, hexadecimal bytes of a dump or a text.
struct MeaningSetting {
    std::string fragment;
    CodingPart part;
    std::optional<std::string> text;
    std::optional<double> number;
};

// The coding data of a coding file, for the ECU it names (every ECU when it names none).
struct CcfCoding {
    std::string ecu;
    std::vector<DefaultStringSetting> defaultStrings;
    std::vector<MeaningSetting> meanings;
    std::vector<std::string> refusedPartNumbers;
};

}  // namespace dorvex
