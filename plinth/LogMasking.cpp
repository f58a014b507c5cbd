#include "plinth/LogMasking.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kBase64 = "base64Binary";
constexpr std::string_view kDataEnd = "/data";
// What of a base64 element stays before the "..." that replaces its text.
constexpr std::size_t kKeptBytes = 20;
// Where the search for the end of its text starts, behind the start of "base64Binary".
constexpr std::size_t kDataEndSearchOffset = 23;

constexpr std::array<std::string_view, 6> kSecretIds = {
    "id=\"key\"", "id=\"userName\"", "id=\"firstName\"", "id=\"phone\"", "id=\"fax\"", "id=\"email\"",
};

std::size_t FindFrom(std::string_view text, std::string_view what, std::size_t from) {
    return from > text.size() ? std::string_view::npos : text.find(what, from);
}

// The source from `from` up to and including the bytes that begin at `marker`, then "...".
void AppendCut(std::string& copy, std::string_view source, std::size_t from, std::size_t marker) {
    const std::size_t end = std::min(source.size(), marker + kKeptBytes);
    copy.append(source.substr(from, end - from));
    copy.append("...");
}

}  // namespace

std::string MaskBase64ForLog(std::string_view source) {
    if (const std::size_t zero = source.find('\0'); zero != std::string_view::npos) source = source.substr(0, zero);
    const std::size_t first = source.find(kBase64);
    if (first == std::string_view::npos) return std::string(source);

    std::string copy;
    AppendCut(copy, source, 0, first);
    const std::size_t firstEnd = FindFrom(source, kDataEnd, first + kDataEndSearchOffset);
    if (firstEnd == std::string_view::npos) return std::string(source);

    const std::size_t second = FindFrom(source, kBase64, firstEnd);
    if (second == std::string_view::npos) {
        copy.append(source.substr(firstEnd));
    } else {
        AppendCut(copy, source, firstEnd, second);
        const std::size_t secondEnd = FindFrom(source, kDataEnd, second + kDataEndSearchOffset);
        if (secondEnd != std::string_view::npos) copy.append(source.substr(secondEnd));
    }
    // A payload cut right at the end of the text would otherwise grow by its "...".
    if (copy.size() > source.size()) copy.resize(source.size());
    return copy;
}

std::string MaskSecretsForLog(std::string text) {
    static constexpr std::string_view kMask = "****";
    for (const std::string_view id : kSecretIds) {
        for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at)) {
            const std::size_t open = text.find('>', at + id.size());
            if (open == std::string::npos) break;
            std::size_t end = text.find('<', open + 1);
            if (end == std::string::npos) end = text.size();
            if (end > open + 1) text.replace(open + 1, end - open - 1, kMask);
            at = open + 1;
        }
    }
    return text;
}

std::string AnswerLogCopy(std::string_view answer) {
    if (const std::size_t zero = answer.find('\0'); zero != std::string_view::npos) answer = answer.substr(0, zero);
    return MaskBase64ForLog(MaskSecretsForLog(std::string(answer)));
}
