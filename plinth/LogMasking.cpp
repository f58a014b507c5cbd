#include "plinth/LogMasking.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "plinth/AnswerKey.h"
#include "plinth/AnswerMarkup.h"

namespace {

constexpr std::string_view kBase64 = "base64Binary";
constexpr std::string_view kDataEnd = "/data";
// What of a base64 element stays before the "..." that replaces its text.
constexpr std::size_t kKeptBytes = 20;
// Where the search for the end of its text starts, behind the start of "base64Binary".
constexpr std::size_t kDataEndSearchOffset = 23;

constexpr std::array<std::string_view, 6> kSecretIds = {"key", "userName", "firstName", "phone", "fax", "email"};
constexpr std::string_view kMask = "****";
constexpr std::string_view kStringType = "type=\"string\"";

std::size_t FindFrom(std::string_view text, std::string_view what, std::size_t from) {
    return from > text.size() ? std::string_view::npos : text.find(what, from);
}

// The source from `from` up to and including the bytes that begin at `marker`, then "...".
void AppendCut(std::string& copy, std::string_view source, std::size_t from, std::size_t marker) {
    const std::size_t end = std::min(source.size(), marker + kKeptBytes);
    copy.append(source.substr(from, end - from));
    copy.append("...");
}

// The end of the secret id attribute that begins at `at` ("id", blanks, "=", blanks, the
// name in double, single or no quotes); kNone when none begins there.
std::size_t SecretIdBehind(std::string_view text, std::size_t at) {
    using markup::IsBlank;
    if (text.substr(at, 2) != "id") return markup::kNone;
    std::size_t next = at + 2;
    while (next < text.size() && IsBlank(text[next])) ++next;
    if (next >= text.size() || text[next] != '=') return markup::kNone;
    ++next;
    while (next < text.size() && IsBlank(text[next])) ++next;
    const char quote = next < text.size() && (text[next] == '"' || text[next] == '\'') ? text[next] : 0;
    if (quote) ++next;
    for (const std::string_view id : kSecretIds) {
        if (text.substr(next, id.size()) != id) continue;
        const std::size_t end = next + id.size();
        if (quote) {
            if (end < text.size() && text[end] == quote) return end + 1;
        } else if (end == text.size() || IsBlank(text[end]) || text[end] == '>' || text[end] == '/') {
            return end;
        }
    }
    return markup::kNone;
}

// Which characters of a text the log must not show. A secret element shows its name, its id
// attribute, the attribute type="string" and its end tag "</name>"; its other attributes and
// its whole content, whatever markup it holds, are hidden. An element without an end is hidden to the end of the text.
class SecretElements {
public:
    explicit SecretElements(std::string_view text) : m_text(text), m_hidden(text.size(), false) {}

    // Finds every secret element. When an answer holds so many that finding the end of each
    // would take too long, everything from the first of them on is hidden.
    void Find() {
        std::size_t scanned = 0;
        std::size_t first = markup::kNone;
        const std::size_t budget = 8 * m_text.size() + 4096;
        for (std::size_t at = m_text.find("id"); at != markup::kNone; at = m_text.find("id", at + 1)) {
            const std::size_t idEnd = SecretIdBehind(m_text, at);
            if (idEnd == markup::kNone) continue;
            const std::size_t start = Hide(at, idEnd);
            if (first == markup::kNone) first = start;
            scanned += m_end - start;
            if (scanned > budget) {
                std::fill(m_hidden.begin() + static_cast<std::ptrdiff_t>(first), m_hidden.end(), true);
                return;
            }
        }
    }

    // The text with every hidden run written as the mask; a run of blanks alone stays.
    std::string Render() const {
        std::string copy;
        copy.reserve(m_text.size());
        for (std::size_t at = 0; at < m_text.size();) {
            std::size_t end = at;
            while (end < m_text.size() && m_hidden[end] == m_hidden[at]) ++end;
            const std::string_view run = m_text.substr(at, end - at);
            if (!m_hidden[at] || std::all_of(run.begin(), run.end(), markup::IsBlank)) {
                copy.append(run);
            } else {
                if (markup::IsBlank(run.front())) copy.push_back(' ');
                copy.append(kMask);
                if (markup::IsBlank(run.back())) copy.push_back(' ');
            }
            at = end;
        }
        return copy;
    }

private:
    // Hides the element whose start tag holds the id attribute [at, idEnd): the tag begins at
    // the last "<" before it, unless that tag has ended before it; then the attribute stands
    // in text, and what follows it up to the next end tag is hidden. The start of what it hid.
    std::size_t Hide(std::size_t at, std::size_t idEnd) {
        std::size_t open = m_open;
        for (std::size_t lt = m_text.find('<', m_seen); lt < at; lt = m_text.find('<', lt + 1)) open = lt;
        m_seen = at;
        if (open != m_open) {
            m_open = open;
            m_openEnd = markup::TagEnd(m_text, open);
        }
        const bool inTag = m_open != markup::kNone && (m_openEnd == markup::kNone || m_openEnd > at);
        const std::size_t start = inTag ? m_open : at;
        const std::string_view name = inTag ? markup::TagName(m_text, m_open) : std::string_view();
        const std::size_t tagEnd = inTag ? m_openEnd : m_text.find('>', idEnd);
        std::vector<std::pair<std::size_t, std::size_t>> shown = {{start, inTag ? start + 1 + name.size() : start},
                                                                  {at, idEnd}};
        if (inTag) {
            // The protocol's own data type says nothing secret and keeps the line readable.
            const std::size_t tagStop = tagEnd == markup::kNone ? m_text.size() : tagEnd;
            for (std::size_t type = m_text.find(kStringType, start); type < tagStop; type = m_text.find(kStringType, type + 1)) {
                shown.emplace_back(type, type + kStringType.size());
            }
        }
        m_end = m_text.size();
        if (tagEnd != markup::kNone) {
            const bool empty = m_text[tagEnd - 1] == '/' && tagEnd - 1 >= idEnd;
            shown.emplace_back(empty ? tagEnd - 1 : tagEnd, tagEnd + 1);
            if (empty) {
                m_end = tagEnd + 1;
            } else if (const auto endTag = markup::ElementEnd(m_text, tagEnd + 1, name)) {
                // Of its end tag only "</", the name and ">" show; an element found without
                // a name hides its end tag whole.
                if (inTag) {
                    shown.emplace_back(endTag->start, endTag->start + 2 + name.size());
                    shown.emplace_back(endTag->end - 1, endTag->end);
                }
                m_end = endTag->end;
            }
        }
        for (std::size_t i = start; i < m_end; ++i) {
            const bool show = std::any_of(shown.begin(), shown.end(), [i](const auto& s) { return i >= s.first && i < s.second; });
            if (!show) m_hidden[i] = true;
        }
        return start;
    }

    std::string_view m_text;
    std::vector<bool> m_hidden;
    std::size_t m_end = 0;                   // behind what the last element hid
    std::size_t m_seen = 0;                  // how far the text was searched for "<"
    std::size_t m_open = markup::kNone;      // the last "<" found, and the end of its tag
    std::size_t m_openEnd = markup::kNone;
};

std::string MaskSecretElements(std::string_view text) {
    SecretElements elements(text);
    elements.Find();
    return elements.Render();
}

// Every occurrence of the key becomes as many "*": the copy does not grow, whatever the key.
void MaskEvery(std::string& copy, std::string_view key) {
    if (key.empty()) return;
    for (std::size_t at = copy.find(key); at != std::string::npos; at = copy.find(key, at + key.size())) {
        copy.replace(at, key.size(), key.size(), '*');
    }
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
    const std::optional<std::string_view> key = KeyOfAnswer(text);
    std::string copy = MaskSecretElements(text);
    if (key) MaskEvery(copy, *key);
    return copy;
}

std::string AnswerLogCopy(std::string_view answer) {
    if (const std::size_t zero = answer.find('\0'); zero != std::string_view::npos) answer = answer.substr(0, zero);
    const std::optional<std::string_view> key = KeyOfAnswer(answer);
    // The key is looked for once more behind the cuts, which may join what stood apart.
    std::string copy = MaskBase64ForLog(MaskSecretElements(answer));
    if (key) MaskEvery(copy, *key);
    return copy;
}
