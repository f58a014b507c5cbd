#pragma once
// Reads the coding of an ECU description ("coding" of the "ecu" object) and the coding
// data of a coding file (of the "ccf" object); the README gives the form.
#include <string>

#include "CodingDescriptions.h"
#include "DiagDescriptions.h"
#include "JsonReader.h"

namespace dorvex {

// The write services must be services of diag.
CodingDescription ReadCodingDescription(const JsonReader& reader, const JsonReader::json& ecu, const std::string& where,
                                        const DiagDescription& diag);
CcfCoding ReadCcfCoding(const JsonReader& reader, const JsonReader::json& ccf, const std::string& where);

}  // namespace dorvex
