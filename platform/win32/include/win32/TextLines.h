#pragma once
// The lines of the plain text files the system reads by hand (the drive table, the
// operator's answer file): UTF-8, as an editor may save it - behind a UTF-8 byte-order mark
// or none, or UTF-16 (little- or big-endian) behind its mark - with "\n" or "\r\n" line ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

// The file's lines as UTF-8 without their line ends; the mark is no part of the first line.
// Nothing when the file cannot be opened (errno tells why).
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);

}  // namespace win32
