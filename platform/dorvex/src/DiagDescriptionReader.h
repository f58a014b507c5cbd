#pragma once
// Reads the diagnostic behaviour of an ECU description: "services", "raw", "uds"
// and "idBlock" of the "ecu" object (the README gives the form).
#include <string>

#include "DiagDescriptions.h"
#include "JsonReader.h"

namespace dorvex {

DiagDescription ReadDiagDescription(const JsonReader& reader, const JsonReader::json& ecu, const std::string& where);

}  // namespace dorvex
