/*
 * Reads a whole file as bytes and splits it into lines; a UTF-8 byte order mark is dropped, UTF-16
 * text marked little- or big-endian is converted to UTF-8, and unmarked text passes unchanged.
 */
#include "win32/TextLines.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "win32/CodePage.h"

namespace win32 {

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string_view text = bytes;
    std::string converted;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    } else if (text.starts_with("\xFF\xFE")) {
        converted = WideToUtf8(Utf16leToWide(text.substr(2)));
        text = converted;
    } else if (text.starts_with("\xFE\xFF")) {
        // The same units with their bytes the other way round.
        std::string swapped(text.substr(2));
        for (std::size_t at = 0; at + 1 < swapped.size(); at += 2) std::swap(swapped[at], swapped[at + 1]);
        converted = WideToUtf8(Utf16leToWide(swapped));
        text = converted;
    }
    std::vector<std::string> lines;
    // A final newline adds no empty line and a trailing CR is removed: "a\r\n\nb\n" gives "a", "",
    // "b". An empty file gives an empty list; only a file that cannot be opened gives nullopt.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

}  // namespace win32
