#pragma once
// What of an answer's markup the key reading and the log masking both need to see the same
// way: where a tag ends, what it names and where an element ends. A quoted attribute value
// hides its "<" and ">"; a comment, CDATA section or processing instruction hides any tag.
#include <cstddef>
#include <optional>
#include <string_view>

namespace markup {

inline constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char ch);
// The name of the tag that begins with the "<" at `open`: everything up to a blank, "/" or ">".
std::string_view TagName(std::string_view text, std::size_t open);
// The ">" that ends the tag beginning at `open`, quoted values skipped; kNone when the text
// ends first.
std::size_t TagEnd(std::string_view text, std::size_t open);
// Whether `at` lies inside a quoted value of the tag that begins at `open`.
bool Quoted(std::string_view text, std::size_t open, std::size_t at);

struct EndTag {
    std::size_t start;   // its "<"
    std::size_t end;     // behind its ">"
};
// The end tag of the element named `name` whose content begins at `from`: elements of the
// same name nest. An empty name ends at the first end tag of any name. Nothing when the text
// ends first.
std::optional<EndTag> ElementEnd(std::string_view text, std::size_t from, std::string_view name);

}  // namespace markup
