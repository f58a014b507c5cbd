#pragma once
// The runtime speaks Windows-1252; its description files are UTF-8 JSON, and its paths
// become file names the way every path of the system does (win32/FileName.h).
#include <filesystem>
#include <string>
#include <string_view>

namespace dorvex {

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
// Paths cross in the lossless form of win32::WidePathToAnsi.
std::filesystem::path PathFromAnsi(std::string_view ansi);
std::string PathToAnsi(const std::filesystem::path& path);

// Names of ECUs, resources and files are matched without regard to the case of the code
// page's letters (win32::SameNameNoCase).
std::string NameKey(std::string_view name);

}  // namespace dorvex
