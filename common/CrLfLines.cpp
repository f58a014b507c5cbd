#include "CrLfLines.h"

namespace paramfile {

std::vector<std::string_view> SplitCrLfLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string_view::npos) {
            const std::string_view last = bytes.substr(start);
            lines.push_back(last.substr(0, last.size() < 2 ? 0 : last.size() - 2));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace paramfile
