/*
 * Reads answer markup as plain text, without a parser: the name and closing ">" of a tag, whether
 * a position sits inside a quoted attribute value, and where an element closes. TagEnd and Quoted
 * track quotes the same way, so a "<" or ">" inside a value never ends a tag. ElementEnd walks
 * from tag to tag and skips comments, CDATA, processing instructions and declarations whole.
 */
#include "plinth/AnswerMarkup.h"

namespace markup {

namespace {

// Behind the first `close` at or after `from`; kNone when there is none.
std::size_t Behind(std::string_view text, std::string_view close, std::size_t from) {
    const std::size_t at = text.find(close, from);
    // kNone passes through, so ElementEnd checks it once after each step.
    return at == kNone ? kNone : at + close.size();
}

}  // namespace

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

std::string_view TagName(std::string_view text, std::size_t open) {
    std::size_t end = open + 1;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '/' && text[end] != '>') ++end;
    return text.substr(open + 1, end - open - 1);
}

std::size_t TagEnd(std::string_view text, std::size_t open) {
    char quote = 0;
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const char ch = text[at];
        if (quote) {
            // Only the same quote character closes a value, so an apostrophe inside a
            // double-quoted value stays quoted.
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            return at;
        }
    }
    return kNone;
}

bool Quoted(std::string_view text, std::size_t open, std::size_t at) {
    char quote = 0;
    for (std::size_t i = open + 1; i < at && i < text.size(); ++i) {
        const char ch = text[i];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        }
    }
    return quote != 0;
}

std::optional<EndTag> ElementEnd(std::string_view text, std::size_t from, std::string_view name) {
    // Depth 1 is the element whose content begins at `from`. For example, in "<a><a/></a>" from 3
    // with name "a", the result is EndTag{7, 11}.
    int depth = 1;
    for (std::size_t at = from;;) {
        const std::size_t open = text.find('<', at);
        if (open == kNone) return std::nullopt;
        const std::string_view rest = text.substr(open);
        if (rest.starts_with("<!--")) {
            at = Behind(text, "-->", open + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            at = Behind(text, "]]>", open + 9);
        } else if (rest.starts_with("<?")) {
            at = Behind(text, "?>", open + 2);
        } else if (rest.starts_with("<!")) {
            at = Behind(text, ">", open + 2);
        } else if (rest.starts_with("</")) {
            at = Behind(text, ">", open + 2);
            if (at == kNone) return std::nullopt;
            // Passing open + 1 starts the name behind "</".
            if ((name.empty() || TagName(text, open + 1) == name) && --depth == 0) return EndTag{open, at};
        } else {
            const std::size_t end = TagEnd(text, open);
            if (end == kNone) return std::nullopt;
            // A self-closing tag, with "/" before its ">", opens nothing and does not raise the
            // depth.
            if (!name.empty() && TagName(text, open) == name && text[end - 1] != '/') ++depth;
            at = end + 1;
        }
        // An unclosed comment, CDATA section or declaration leaves `at` as kNone, and the result
        // is nothing.
        if (at == kNone) return std::nullopt;
    }
}

}  // namespace markup
