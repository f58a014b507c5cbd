#pragma once
// Reads one description file (the project's own JSON form, see the README).
#include <optional>
#include <stdexcept>
#include <string>

#include "Descriptions.h"

namespace dorvex {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ansiPath is the path as the runtime was given it. Throws DescriptionError with
// a text that names the file and the fault.
DescriptionFile ReadDescription(const std::string& ansiPath);

// "major.minor.patch" to the runtime's version number; nothing when malformed.
std::optional<std::int32_t> ParseVersion(const std::string& text);
std::string VersionText(std::int32_t number);

}  // namespace dorvex
