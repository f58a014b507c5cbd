#include "plinth/SecretMask.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plinth/UnlockKey.h"
#include "win32/CodePage.h"

namespace {

constexpr std::size_t kShortRun = 3;   // runs shorter than this are masked only standing alone
constexpr std::size_t kChunk = 64;     // the longest piece of a run looked for at once
constexpr std::array<std::wstring_view, 6> kSecretIds = {L"key", L"username", L"firstname", L"phone", L"fax", L"email"};

// A letter or digit: ASCII ones, the letters of Latin-1 and every character beyond it but the
// blanks, punctuation and format characters a name or number is written with.
bool IsRunChar(wchar_t ch) {
    if ((ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z')) return true;
    if (ch < 0xAA) return false;
    if (ch < 0x100) return ch == 0xAA || ch == 0xB5 || ch == 0xBA || (ch >= 0xC0 && ch != 0xD7 && ch != 0xF7);
    if (ch >= 0x2000 && ch <= 0x206F) return false;   // general punctuation, zero-width and direction marks
    return ch != 0x3000 && ch != 0xFEFF && ch != 0xFFFD && !(ch >= 0xD800 && ch <= 0xDFFF);
}

bool IsXmlBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

// One character of what the document says, with the place of the answer it stands at (a
// reference is one character over several places).
struct Said {
    wchar_t lower;
    std::uint32_t begin, end;   // an answer holds fewer than a million characters
    bool markupBefore;          // markup stands between it and the character before
};
// Between two pieces: no letter, so that no run reaches across, and no place of the answer.
constexpr Said kBetweenPieces{0, 0, 0, true};
using Stream = std::vector<Said>;

std::wstring Letters(std::wstring_view text) {
    std::wstring letters;
    for (const wchar_t ch : text) {
        if (IsRunChar(ch)) letters += win32::LowerChar(ch);
    }
    return letters;
}

bool NamesSecret(std::wstring_view id) {
    const std::wstring letters = Letters(id);
    return std::find(kSecretIds.begin(), kSecretIds.end(), letters) != kSecretIds.end();
}

bool NamesKey(std::wstring_view id) { return Letters(id) == kSecretIds[0]; }

bool IsIdName(std::wstring_view name) {
    const std::size_t colon = name.rfind(L':');
    return Letters(colon == std::wstring_view::npos ? name : name.substr(colon + 1)) == L"id";
}

wchar_t Referenced(std::wstring_view reference) {
    static const std::unordered_map<std::wstring_view, wchar_t> kNamed = {
        {L"lt", L'<'}, {L"gt", L'>'}, {L"amp", L'&'}, {L"quot", L'"'}, {L"apos", L'\''}};
    if (const auto named = kNamed.find(reference); named != kNamed.end()) return named->second;
    if (reference.size() < 2 || reference[0] != L'#') return L'?';
    const bool hex = reference[1] == L'x';
    unsigned long value = 0;
    for (const wchar_t ch : reference.substr(hex ? 2 : 1)) {
        const int digit = ch >= L'0' && ch <= L'9' ? ch - L'0' : hex && ch >= L'a' && ch <= L'f' ? ch - L'a' + 10
                          : hex && ch >= L'A' && ch <= L'F' ? ch - L'A' + 10 : -1;
        if (digit < 0 || value > 0x10FFFF) return L'?';
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    return value > 0x10FFFF ? L'?' : static_cast<wchar_t>(value);
}

// The words to look for in several texts at once: for each character of a text, the longest
// word that ends there.
class Words {
public:
    explicit Words(const std::vector<std::wstring>& words) : m_nodes(1) {
        for (const std::wstring& word : words) Add(word);
        Link();
    }

    void Mark(const Stream& text, std::vector<int>& cover) const {
        std::uint32_t state = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            state = Next(state, text[at].lower);
            if (const std::uint32_t length = m_nodes[state].longest) {
                ++cover[at + 1 - length];
                --cover[at + 1];
            }
        }
    }

private:
    struct Node {
        std::uint32_t fail = 0;
        std::uint32_t depth = 0;
        std::uint32_t longest = 0;   // the longest word that ends here
    };
    static std::uint64_t Edge(std::uint32_t node, wchar_t ch) {
        return (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint32_t>(ch);
    }
    std::uint32_t Child(std::uint32_t node, wchar_t ch) const {
        const auto edge = m_edges.find(Edge(node, ch));
        return edge == m_edges.end() ? 0 : edge->second;
    }
    std::uint32_t Next(std::uint32_t state, wchar_t ch) const {
        for (;;) {
            if (const std::uint32_t child = Child(state, ch)) return child;
            if (state == 0) return 0;
            state = m_nodes[state].fail;
        }
    }
    void Add(const std::wstring& word) {
        std::uint32_t node = 0;
        for (const wchar_t ch : word) {
            std::uint32_t child = Child(node, ch);
            if (child == 0) {
                child = static_cast<std::uint32_t>(m_nodes.size());
                m_nodes.push_back({0, m_nodes[node].depth + 1, 0});
                m_edges.emplace(Edge(node, ch), child);
                m_children.emplace_back(node, ch, child);
            }
            node = child;
        }
        m_nodes[node].longest = m_nodes[node].depth;
    }
    // The children were made parents first, so their list is in breadth-first order by depth.
    void Link() {
        std::stable_sort(m_children.begin(), m_children.end(), [this](const auto& a, const auto& b) {
            return m_nodes[std::get<2>(a)].depth < m_nodes[std::get<2>(b)].depth;
        });
        for (const auto& [parent, ch, child] : m_children) {
            m_nodes[child].fail = parent == 0 ? 0 : Next(m_nodes[parent].fail, ch);
            if (m_nodes[child].longest == 0) m_nodes[child].longest = m_nodes[m_nodes[child].fail].longest;
        }
    }

    std::vector<Node> m_nodes;
    std::unordered_map<std::uint64_t, std::uint32_t> m_edges;
    std::vector<std::tuple<std::uint32_t, wchar_t, std::uint32_t>> m_children;
};

class Scanner {
public:
    explicit Scanner(std::wstring_view document) : m_doc(document), m_hidden(document.size() + 1, 0) {}

    std::wstring Masked() {
        Scan();
        Flush(m_joined);
        Flush(m_local);
        // A run longer than a chunk is looked for in chunks that cover it, the last one ending
        // with it: wherever the run stands all of it is masked, and a long repeated run costs
        // one chunk, not its length.
        std::unordered_set<std::wstring> chunks;
        for (const std::wstring& run : m_runs) {
            if (run.size() < kShortRun) continue;
            if (run.size() <= kChunk) {
                chunks.insert(run);
                continue;
            }
            for (std::size_t at = 0; at + kChunk < run.size(); at += kChunk) chunks.insert(run.substr(at, kChunk));
            chunks.insert(run.substr(run.size() - kChunk));
        }
        const std::vector<std::wstring> longRuns(chunks.begin(), chunks.end());
        std::vector<int> cover(std::max(m_content.size(), m_pieces.size()) + 1, 0);
        MarkAll(m_content, Words(longRuns), cover);
        std::wstring copy(m_doc);
        int depth = 0;
        for (std::size_t at = 0; at < copy.size(); ++at) {
            depth += m_hidden[at];
            if (depth > 0) copy[at] = L'*';
        }
        return copy;
    }

private:
    // Runs are gathered for what a secret element holds.
    void Flush(std::wstring& run) {
        if (!run.empty()) m_runs.insert(run);
        run.clear();
    }

    void Hide(std::size_t begin, std::size_t end) {
        if (begin >= end) return;
        ++m_hidden[begin];
        --m_hidden[end];
    }

    void MarkAll(const Stream& content, const Words& words, std::vector<int>& cover) {
        const auto mark = [&](const Stream& text) {
            words.Mark(text, cover);
            MarkShortRuns(text, cover);
            // The stream's marks fall on the answer's places.
            int depth = 0;
            for (std::size_t at = 0; at < text.size(); ++at) {
                depth += cover[at];
                cover[at] = 0;
                if (depth > 0) Hide(text[at].begin, text[at].end);
            }
            cover[text.size()] = 0;
        };
        mark(content);
        mark(m_pieces);
    }

    // A short run where it stands alone: between characters that are no letters or digits,
    // or between markup.
    void MarkShortRuns(const Stream& text, std::vector<int>& cover) const {
        const auto check = [&](std::size_t begin, std::size_t end) {
            if (end - begin >= kShortRun || begin == end) return;
            std::wstring run;
            for (std::size_t at = begin; at < end; ++at) run += text[at].lower;
            if (m_runs.count(run)) {
                ++cover[begin];
                --cover[end];
            }
        };
        std::size_t joined = 0, local = 0;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const bool letter = at < text.size() && IsRunChar(text[at].lower);
            if (!letter) {
                check(joined, at);
                check(local, at);
                joined = local = at + 1;
                continue;
            }
            if (text[at].markupBefore) {
                check(local, at);
                local = at;
            }
        }
    }

    void Say(Stream& stream, wchar_t ch, std::size_t begin, std::size_t end) {
        stream.push_back({win32::LowerChar(ch), Place(begin), Place(end), m_markup});
        m_markup = false;
    }

    // What the secret elements hold makes the runs.
    void Content(wchar_t ch, std::size_t begin, std::size_t end) {
        Say(m_content, ch, begin, end);
        if (m_secretDepth == 0) return;
        KeyChar(ch);
        if (IsRunChar(ch)) {
            m_joined += win32::LowerChar(ch);
            m_local += win32::LowerChar(ch);
        } else {
            Flush(m_joined);
            Flush(m_local);
        }
    }

    // A reference at `at`: its character, and where it ends.
    std::size_t Reference(std::size_t at, wchar_t* ch) const {
        const std::size_t end = m_doc.find(L';', at);
        if (end == std::wstring_view::npos) {
            *ch = L'&';
            return at + 1;
        }
        *ch = Referenced(m_doc.substr(at + 1, end - at - 1));
        return end + 1;
    }

    std::size_t Until(std::size_t from, std::wstring_view end) const {
        const std::size_t found = m_doc.find(end, from);
        return found == std::wstring_view::npos ? m_doc.size() : found;
    }

    static std::uint32_t Place(std::size_t at) { return static_cast<std::uint32_t>(at); }

    // The characters from..to of the answer as a piece of their own.
    void Piece(std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) m_pieces.push_back({win32::LowerChar(m_doc[at]), Place(at), Place(at + 1), false});
        m_pieces.push_back(kBetweenPieces);
    }

    std::size_t SkipBlanks(std::size_t at) const {
        while (at < m_doc.size() && IsXmlBlank(m_doc[at])) ++at;
        return at;
    }

    std::size_t NameEnd(std::size_t at) const {
        while (at < m_doc.size() && !IsXmlBlank(m_doc[at]) && m_doc[at] != L'>' && m_doc[at] != L'/' && m_doc[at] != L'=') ++at;
        return at;
    }

    struct Attribute {
        std::size_t nameBegin, nameEnd, valueBegin, valueEnd;
        Stream value;
    };

    // The document from `at` on, without a copy.
    std::wstring_view Ahead(std::size_t at) const { return std::wstring_view(m_doc).substr(at); }

    void Scan() {
        std::size_t at = 0;
        while (at < m_doc.size()) {
            if (m_doc[at] == L'&') {
                wchar_t ch = 0;
                const std::size_t end = Reference(at, &ch);
                Content(ch, at, end);
                at = end;
            } else if (m_doc[at] != L'<') {
                Content(m_doc[at], at, at + 1);
                ++at;
            } else if (Ahead(at).starts_with(L"<!--")) {
                const std::size_t end = Until(at + 4, L"-->");
                Piece(at + 4, end);
                m_markup = true;
                at = std::min(m_doc.size(), end + 3);
            } else if (Ahead(at).starts_with(L"<![CDATA[")) {
                const std::size_t end = Until(at + 9, L"]]>");
                m_markup = true;
                for (std::size_t ch = at + 9; ch < end; ++ch) Content(m_doc[ch], ch, ch + 1);
                m_markup = true;
                at = std::min(m_doc.size(), end + 3);
            } else if (Ahead(at).starts_with(L"<?")) {
                const std::size_t end = Until(at + 2, L"?>");
                Piece(at + 2, end);
                m_markup = true;
                at = std::min(m_doc.size(), end + 2);
            } else if (Ahead(at).starts_with(L"<!")) {
                // No document type declaration reaches here: the parser refused it.
                const std::size_t end = Until(at, L">");
                at = std::min(m_doc.size(), end + 1);
            } else if (Ahead(at).starts_with(L"</")) {
                at = EndTag(at);
            } else {
                at = StartTag(at);
            }
        }
    }

    std::size_t EndTag(std::size_t at) {
        const std::size_t nameEnd = NameEnd(at + 2);
        Piece(at + 2, nameEnd);
        const std::size_t end = std::min(m_doc.size(), Until(nameEnd, L">") + 1);
        Close(at);
        m_markup = true;
        return end;
    }

    // What the open key elements send: the first four characters of their first run, whatever
    // stands before it. The ones opened earlier have seen all that later ones have seen, so the
    // list holds, outermost first, the done ones (run ended or full), the started ones and the
    // ones that have seen no letter yet; a letter goes to the ones not done, at most four to
    // each, so the work stays bounded however deep they nest.
    void KeyChar(wchar_t ch) {
        if (!IsRunChar(ch)) {
            m_keysDone = std::max(m_keysDone, m_keysStarted);
            return;
        }
        for (std::size_t at = m_keysDone; at < m_keys.size(); ++at) m_keys[at] += win32::LowerChar(ch);
        m_keysStarted = m_keys.size();
        while (m_keysDone < m_keys.size() && m_keys[m_keysDone].size() >= kKeyChars) ++m_keysDone;
    }

    void Close(std::size_t endTagAt) {
        if (m_open.empty()) return;
        const OpenElement element = m_open.back();
        m_open.pop_back();
        if (element.key) {
            Flush(m_keys.back());
            m_keys.pop_back();
            m_keysDone = std::min(m_keysDone, m_keys.size());
            m_keysStarted = std::min(m_keysStarted, m_keys.size());
        }
        if (!element.secret) return;
        Flush(m_local);
        if (--m_secretDepth == 0) {
            Flush(m_joined);
            Hide(m_contentBegin, endTagAt);
        }
    }

    std::size_t StartTag(std::size_t at) {
        const std::size_t nameEnd = NameEnd(at + 1);
        Piece(at + 1, nameEnd);
        std::vector<Attribute> attributes;
        std::size_t pos = nameEnd;
        bool empty = false;
        for (;;) {
            pos = SkipBlanks(pos);
            if (pos >= m_doc.size()) break;
            if (m_doc[pos] == L'>') {
                ++pos;
                break;
            }
            if (m_doc[pos] == L'/') {
                empty = true;
                pos = std::min(m_doc.size(), pos + 2);
                break;
            }
            Attribute attribute;
            attribute.nameBegin = pos;
            attribute.nameEnd = std::max(pos + 1, NameEnd(pos));
            pos = SkipBlanks(attribute.nameEnd);
            if (pos < m_doc.size() && m_doc[pos] == L'=') pos = SkipBlanks(pos + 1);
            const wchar_t quote = pos < m_doc.size() ? m_doc[pos] : L'"';
            attribute.valueBegin = ++pos;
            while (pos < m_doc.size() && m_doc[pos] != quote) {
                if (m_doc[pos] == L'&') {
                    wchar_t ch = 0;
                    const std::size_t end = Reference(pos, &ch);
                    attribute.value.push_back({win32::LowerChar(ch), Place(pos), Place(end), false});
                    pos = end;
                } else {
                    attribute.value.push_back({win32::LowerChar(m_doc[pos]), Place(pos), Place(pos + 1), false});
                    ++pos;
                }
            }
            attribute.valueEnd = std::min(pos, m_doc.size());
            ++pos;
            attributes.push_back(std::move(attribute));
        }
        pos = std::min(pos, m_doc.size());
        Open(attributes, pos, empty);
        m_markup = true;
        return pos;
    }

    static std::wstring Text(const Stream& stream) {
        std::wstring text;
        for (const Said& ch : stream) text += ch.lower;
        return text;
    }

    void Open(std::vector<Attribute>& attributes, std::size_t contentBegin, bool empty) {
        const auto namesSecret = [this](const Attribute& a) {
            return IsIdName(m_doc.substr(a.nameBegin, a.nameEnd - a.nameBegin)) && NamesSecret(Text(a.value));
        };
        const bool secret = std::any_of(attributes.begin(), attributes.end(), namesSecret);
        const bool key = secret && std::any_of(attributes.begin(), attributes.end(), [this](const Attribute& a) {
            return IsIdName(m_doc.substr(a.nameBegin, a.nameEnd - a.nameBegin)) && NamesKey(Text(a.value));
        });
        for (Attribute& attribute : attributes) {
            Piece(attribute.nameBegin, attribute.nameEnd);
            if (secret && !namesSecret(attribute)) {
                // What a secret element carries besides its id may be the secret too; its runs are
                // not looked for elsewhere, which would mask its type and namespaces everywhere.
                Hide(attribute.valueBegin, attribute.valueEnd);
            }
            m_pieces.insert(m_pieces.end(), attribute.value.begin(), attribute.value.end());
            m_pieces.push_back(kBetweenPieces);
        }
        if (secret) {
            Flush(m_local);
            if (m_secretDepth++ == 0) {
                Flush(m_joined);
                m_contentBegin = contentBegin;
            }
        }
        if (key) m_keys.emplace_back();
        m_open.push_back({secret, key});
        if (empty) Close(contentBegin);
    }

    std::wstring_view m_doc;
    std::vector<int> m_hidden;        // +1 where a hidden stretch begins, -1 where it ends
    Stream m_content;                 // all character data, markup between left out
    Stream m_pieces;                  // names, attribute values, comments, instructions, one behind the other
    struct OpenElement {
        bool secret, key;
    };
    std::vector<OpenElement> m_open;
    std::vector<std::wstring> m_keys; // what the open key elements send, outermost first
    std::size_t m_keysDone = 0, m_keysStarted = 0;
    int m_secretDepth = 0;
    std::size_t m_contentBegin = 0;   // of the outermost open secret element
    bool m_markup = false;
    std::wstring m_joined, m_local;   // the runs being read, across and within secret elements
    std::unordered_set<std::wstring> m_runs;
};

}  // namespace

std::wstring MaskSecretsInPlace(std::wstring_view document) { return Scanner(document).Masked(); }
