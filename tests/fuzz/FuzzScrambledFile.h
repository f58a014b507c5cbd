#pragma once
// The bytes of a scrambled vehicle-data file (start digit, byte sum, own name, scrambled
// lines) made from a fuzz input. The first byte chooses how the rest is taken:
// - bit 0 set: the rest is the file as it stands, header and scrambling as they come;
// - bit 0 clear: the rest holds plain lines (split at LF), each behind the given prefix
//   unless it starts with '!', written as the vehicle data writes them with the start
//   digit '0' + (first byte / 2) % 10, so that the reader gets past the header to its lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ParamSourceWriter.h"

namespace fuzz {

inline std::string ScrambledFile(std::string_view fileName, std::string_view prefix, const std::uint8_t* data,
                                 std::size_t size) {
    if (size == 0) return std::string();
    const std::string_view rest = Bytes(data + 1, size - 1);
    if (data[0] & 1) return std::string(rest);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('\n', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view line = rest.substr(start, end - start);
        if (!line.empty() && line.front() == '!') {
            lines.emplace_back(line.substr(1));
        } else {
            lines.push_back(std::string(prefix) + std::string(line));
        }
        start = end + 1;
    }
    const char startDigit = static_cast<char>('0' + (data[0] >> 1) % 10);
    return paramsource::BuildFile(fileName, startDigit, lines);
}

}  // namespace fuzz
