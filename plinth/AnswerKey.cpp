#include "plinth/AnswerKey.h"

#include <algorithm>

#include "plinth/AnswerMarkup.h"

namespace {

using markup::kNone;

constexpr std::string_view kResponse = "<response>";
constexpr std::string_view kResponseEnd = "</response>";
constexpr std::string_view kStatusZero = "<status>0</status>";
constexpr std::string_view kKeyMarker = "id=\"key\"";
constexpr std::size_t kKeyChars = 4;

// The "<" of the first status element at or after `from`: "<status" followed by ">", a blank or "/".
std::size_t FirstStatus(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("<status", from); at != kNone; at = text.find("<status", at + 1)) {
        const std::size_t behind = at + 7;
        if (behind < text.size() && (text[behind] == '>' || text[behind] == '/' || markup::IsBlank(text[behind]))) {
            return at;
        }
    }
    return kNone;
}

// Whether an end tag of `name` begins at `at`: "</", the name, blanks, ">".
std::size_t EndTagBehind(std::string_view text, std::size_t at, std::string_view name) {
    if (text.substr(at, 2) != "</" || text.substr(at + 2, name.size()) != name) return kNone;
    std::size_t end = at + 2 + name.size();
    while (end < text.size() && markup::IsBlank(text[end])) ++end;
    return end < text.size() && text[end] == '>' ? end + 1 : kNone;
}

}  // namespace

std::optional<std::string_view> KeyOfAnswer(std::string_view answer) {
    const std::size_t response = answer.find(kResponse);
    if (response == kNone) return std::nullopt;
    const std::size_t status = FirstStatus(answer, response + kResponse.size());
    if (status == kNone || answer.substr(status, kStatusZero.size()) != kStatusZero) return std::nullopt;

    // The key element: the start tag that holds the marker as one of its attributes.
    const std::size_t marker = answer.find(kKeyMarker, status + kStatusZero.size());
    if (marker == kNone || !markup::IsBlank(answer[marker - 1])) return std::nullopt;
    const std::size_t open = answer.rfind('<', marker);
    const std::string_view name = markup::TagName(answer, open);
    if (name.empty() || name.front() == '/' || name.front() == '!' || name.front() == '?') return std::nullopt;
    const std::size_t tagEnd = markup::TagEnd(answer, open);
    if (tagEnd == kNone || tagEnd < marker + kKeyMarker.size() || markup::Quoted(answer, open, marker) ||
        answer[tagEnd - 1] == '/') {
        return std::nullopt;
    }

    // Its text, right up to its own end tag, and the response closed behind it.
    const std::size_t start = tagEnd + 1;
    const std::size_t end = answer.find('<', start);
    if (end == kNone || end == start) return std::nullopt;
    const std::size_t behind = EndTagBehind(answer, end, name);
    if (behind == kNone || answer.find(kResponseEnd, behind) == kNone) return std::nullopt;
    return answer.substr(start, std::min(kKeyChars, end - start));
}
