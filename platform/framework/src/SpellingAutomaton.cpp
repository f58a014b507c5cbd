#include "SpellingAutomaton.h"

#include <algorithm>
#include <string_view>

#include <unicode/uchar.h>

namespace afx::spelling {

namespace {
constexpr std::uint64_t kPower = 0x9E3779B97F4A7C15ULL;   // odd: a hash of the separators' places

std::uint64_t Edge(std::uint32_t node, wchar_t ch) {
    return (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint32_t>(ch);
}

// The hash of a spelling's run starts, as TextLetters sums them from its first letter.
std::uint64_t RunHash(const Spelling& spelling) {
    std::uint64_t hash = 0, power = 1;
    std::size_t at = 0;
    for (const std::size_t start : spelling.RunStarts()) {
        for (; at < start; ++at) power *= kPower;
        hash += power;
    }
    return hash;
}

// Whether the character groups a phone number's digits: a blank, a dash or a minus sign, a
// slash, a bracket, a dot or a plus.
bool IsPhoneSeparator(wchar_t ch) {
    // Every non-letter of every masked line asks: ASCII is told without ICU.
    if (ch < 0x80) return std::wstring_view(L" \t\n\v\f\r-/().+").find(ch) != std::wstring_view::npos;
    const auto c = static_cast<UChar32>(ch);
    return u_isUWhiteSpace(c) || u_charType(c) == U_DASH_PUNCTUATION || ch == 0x2212 || std::wstring_view(L"/().+").find(ch) != std::wstring_view::npos;
}

// Whether the letter on the right is a part of the syllable the left one is in, as the maskers
// read them decomposed: a kana's voicing mark, a Hangul vowel behind a leading consonant, a
// final consonant behind a vowel.
bool JoinsSyllable(wchar_t left, wchar_t right) {
    const auto in = [](wchar_t ch, wchar_t first, wchar_t last) { return ch >= first && ch <= last; };
    const auto leading = [&](wchar_t ch) { return in(ch, 0x1100, 0x115F) || in(ch, 0xA960, 0xA97F); };
    const auto vowel = [&](wchar_t ch) { return in(ch, 0x1160, 0x11A7) || in(ch, 0xD7B0, 0xD7C6); };
    const auto final = [&](wchar_t ch) { return in(ch, 0x11A8, 0x11FF) || in(ch, 0xD7CB, 0xD7FB); };
    if (right == 0x3099 || right == 0x309A) return in(left, 0x3041, 0x30FF) && left != 0x3099 && left != 0x309A;
    return (vowel(right) && leading(left)) || (final(right) && vowel(left));
}
}  // namespace

TextLetters::TextLetters(std::wstring_view folded, std::wstring_view source, const std::vector<std::uint32_t>* place,
                         const std::vector<Begins>* begins) {
    m_letters.reserve(folded.size());
    m_place.reserve(folded.size());
    m_gaps.reserve(folded.size() + 1);
    m_gapHash.reserve(folded.size() + 1);
    m_power.reserve(folded.size() + 1);
    m_word.reserve(folded.size());
    m_gaps.push_back(0);
    m_gapHash.push_back(0);
    m_power.push_back(1);
    m_notPhoneGaps.reserve(folded.size() + 1);
    m_notPhoneGaps.push_back(0);
    bool gap = false, plain = true, phone = true;
    std::uint32_t value = 0, apart = 0;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        if (!IsLetter(folded[at])) {
            gap = true;
            plain = plain && std::wstring_view(L" \t\r\n.:").find(folded[at]) != std::wstring_view::npos;
            phone = phone && IsPhoneSeparator(folded[at]);
            continue;
        }
        m_plainBefore.push_back(plain);
        plain = true;
        const bool behind = gap && !m_letters.empty();
        const std::size_t k = m_letters.size();
        m_gaps.push_back(m_gaps.back() + (behind ? 1 : 0));
        m_notPhoneGaps.push_back(m_notPhoneGaps.back() + (behind && !phone ? 1 : 0));
        phone = true;
        m_gapHash.push_back(m_gapHash.back() + (behind ? m_power[k] : 0));
        m_power.push_back(m_power[k] * kPower);
        if (k == 0 || behind) {
            if (k > 0) m_wordEnd.push_back(static_cast<std::uint32_t>(k));
            m_wordBegin.push_back(static_cast<std::uint32_t>(k));
        }
        m_word.push_back(static_cast<std::uint32_t>(m_wordBegin.size() - 1));
        m_letters += folded[at];
        m_place.push_back(static_cast<std::uint32_t>(at));
        const std::uint32_t from = place != nullptr ? (*place)[at] : static_cast<std::uint32_t>(at);
        if (begins != nullptr) {
            // What begins at any character since the letter before (an ignored one too).
            Begins most = Begins::Nothing;
            if (!m_from.empty() && m_from.back() != from) {
                for (std::size_t ch = m_from.back() + 1; ch <= from; ++ch) most = std::max(most, (*begins)[ch]);
            }
            if (most != Begins::Nothing) ++value;
            if (most == Begins::Apart) ++apart;
            m_value.push_back(value);
            m_apart.push_back(apart);
        }
        m_from.push_back(from);
        m_written += place != nullptr ? source[from] : folded[at];
        gap = false;
    }
    if (!m_letters.empty()) m_wordEnd.push_back(static_cast<std::uint32_t>(m_letters.size()));
    m_nextGap.assign(m_letters.size() + 1, static_cast<std::uint32_t>(m_letters.size()));
    for (std::size_t k = m_letters.size(); k-- > 1;) {
        m_nextGap[k] = m_gaps[k + 1] != m_gaps[k] ? static_cast<std::uint32_t>(k) : m_nextGap[k + 1];
    }
    m_fixed.assign(m_wordBegin.size(), -1);
    m_looksLeft = 4 * m_letters.size() + 1024;
}

bool TextLetters::SeparatedAsRuns(const Spelling& spelling, std::uint64_t runHash, std::size_t from, std::size_t to) const {
    const std::size_t inside = m_gaps[to + 1] - m_gaps[from + 1];
    if (inside == 0) return true;
    // A phone number's digits are grouped only as numbers are: "12:34:56" is a time.
    if (spelling.IsPhoneNumber()) return m_notPhoneGaps[to + 1] == m_notPhoneGaps[from + 1];
    if (spelling.AnySeparators()) return true;
    const std::vector<std::size_t>& starts = spelling.RunStarts();
    if (inside > starts.size()) return false;
    // Separated exactly where the secret's runs begin (a long secret of many runs written as it
    // was given): one comparison of sums.
    if (inside == starts.size() && m_gapHash[to + 1] - m_gapHash[from + 1] == runHash * m_power[from]) return true;
    for (std::size_t k = m_nextGap[from + 1]; k <= to; k = m_nextGap[k + 1]) {
        if (m_looksLeft == 0) return true;
        --m_looksLeft;
        if (!std::binary_search(starts.begin(), starts.end(), k - from)) return false;
    }
    return true;
}

bool TextLetters::EndsToken(std::size_t k) const {
    if (k + 1 >= m_letters.size() || m_gaps[k + 2] != m_gaps[k + 1]) return true;
    // Two letters read from one character ("ß" as "ss") are one token, and so are a syllable's
    // parts written as characters of their own (a kana and its voicing mark, Hangul jamo).
    if (m_from[k] == m_from[k + 1]) return false;
    if (!OneValue(k, k + 1)) return true;
    return !JoinsSyllable(m_letters[k], m_letters[k + 1]) && !OneToken(m_written[k], m_written[k + 1]);
}

bool TextLetters::WholeToken(std::size_t from, std::size_t to) const {
    return (from == 0 || EndsToken(from - 1)) && EndsToken(to);
}

bool TextLetters::InsideFixedWord(std::size_t from, std::size_t to) const {
    const std::uint32_t first = m_word[from], last = m_word[to];
    const std::size_t begin = m_wordBegin[first], end = m_wordEnd[last];
    if (begin == from && end == to + 1) return false;
    const std::wstring_view word = std::wstring_view(m_letters).substr(begin, end - begin);
    if (first != last) return IsFixedWord(word);
    // A long word that holds the secret many times is looked up once.
    if (m_fixed[first] < 0) m_fixed[first] = IsFixedWord(word) ? 1 : 0;
    return m_fixed[first] == 1;
}

std::size_t TextLetters::BehindAWord(std::size_t k) const {
    const auto digit = [](wchar_t ch) { return OneToken(ch, L'0'); };   // of any script
    std::size_t at = k + 1;
    while (at < m_letters.size() && !digit(m_letters[at]) && (at == k + 1 || m_gaps[at + 1] == m_gaps[at])) ++at;
    // Blanks, line ends, a dot or a colon around the word: a comma or a bracket ends the
    // number's phrase ("0711 17, Status 0" is no extension).
    if (at == k + 1 || at == m_letters.size() || !m_plainBefore[k + 1] || !m_plainBefore[at] || !OneValue(k, at)) return m_letters.size();
    // A word of hexadecimal letters alone is a byte of a dump ("30 12 34 AB 56"), no word.
    const std::wstring_view word = std::wstring_view(m_letters).substr(k + 1, at - k - 1);
    if (word.find_first_not_of(L"abcdef") == std::wstring_view::npos) return m_letters.size();
    return at;
}

bool TextLetters::TokenAt(std::size_t from, std::wstring_view token) const {
    const std::size_t end = from + token.size();
    if (token.empty() || end > m_letters.size() || m_gaps[end] != m_gaps[from + 1]) return false;
    return std::wstring_view(m_letters).substr(from, token.size()) == token && EndsToken(end - 1);
}

SpellingAutomaton::SpellingAutomaton(std::vector<Spelling> spellings) : m_spellings(std::move(spellings)), m_nodes(1) {
    m_runHash.reserve(m_spellings.size());
    m_nextAtNode.assign(m_spellings.size(), kNone);
    std::size_t letters = 0;
    for (const Spelling& spelling : m_spellings) letters += spelling.Letters().size();
    m_nodes.reserve(letters + 1);
    m_edges.reserve(letters);
    // Every edge as (child, letter); the children are made after their parents.
    std::vector<std::uint32_t> parent(1, 0), depth(1, 0);
    parent.reserve(letters + 1);
    depth.reserve(letters + 1);
    std::vector<wchar_t> letterTo(1, 0);
    letterTo.reserve(letters + 1);
    // Of a node, the last spelling read with an extension that ends there, in the order they are looked at.
    std::unordered_map<std::uint32_t, std::uint32_t> lastWithExtension;
    for (std::uint32_t index = 0; index < m_spellings.size(); ++index) {
        const Spelling& spelling = m_spellings[index];
        m_runHash.push_back(RunHash(spelling));
        if (spelling.IsShort()) {
            m_wholeByLetters[spelling.Letters()].push_back(index);
            continue;
        }
        std::uint32_t node = 0;
        for (const wchar_t ch : spelling.Letters()) {
            const auto [edge, made] = m_edges.try_emplace(Edge(node, ch), static_cast<std::uint32_t>(m_nodes.size()));
            if (made) {
                m_nodes.emplace_back();
                parent.push_back(node);
                depth.push_back(depth[node] + 1);
                letterTo.push_back(ch);
            }
            node = edge->second;
        }
        // A number read with its extension is looked at before the same number alone, which
        // would leave the extension shown.
        std::uint32_t& link = spelling.ExtensionBehindAWord().empty() && lastWithExtension.count(node) != 0
                                  ? m_nextAtNode[lastWithExtension[node]] : m_nodes[node].first;
        if (!spelling.ExtensionBehindAWord().empty()) lastWithExtension.try_emplace(node, index);
        m_nextAtNode[index] = link;
        link = index;
    }
    // Fail links breadth first, by depth: a node's fail lies nearer the root.
    std::vector<std::uint32_t> order(m_nodes.size() - 1);
    for (std::uint32_t node = 1; node < m_nodes.size(); ++node) order[node - 1] = node;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
    for (const std::uint32_t child : order) {
        const std::uint32_t node = parent[child];
        if (node == 0) continue;
        const wchar_t ch = letterTo[child];
        std::uint32_t fail = m_nodes[node].fail;
        while (fail != 0 && Child(fail, ch) == 0) fail = m_nodes[fail].fail;
        const std::uint32_t target = Child(fail, ch);
        m_nodes[child].fail = target == child ? 0 : target;
        const Node& failNode = m_nodes[m_nodes[child].fail];
        m_nodes[child].output = failNode.first != kNone ? m_nodes[child].fail : failNode.output;
    }
}

std::uint32_t SpellingAutomaton::Child(std::uint32_t node, wchar_t ch) const {
    const auto edge = m_edges.find(Edge(node, ch));
    return edge == m_edges.end() ? 0 : edge->second;
}

void SpellingAutomaton::Mark(const TextLetters& text, std::vector<int>& cover) const {
    if (m_nodes.size() == 1) return;
    const std::wstring& letters = text.Letters();
    std::uint32_t state = 0;
    for (std::size_t at = 0; at < letters.size(); ++at) {
        const wchar_t ch = letters[at];
        std::uint32_t next = Child(state, ch);
        while (next == 0 && state != 0) {
            state = m_nodes[state].fail;
            next = Child(state, ch);
        }
        state = next;
        // Longest first: once one spelling ending here is found, the shorter ones lie inside it,
        // so a text full of secrets that end alike (many repeated letters) is not read once per
        // secret. Of a document's values, the spelling that reaches back over the fewest value
        // ends wins, the longest of those: a status "0" or a count "49" in the element before a
        // national number (written in one element or over several) is no trunk zero or country
        // code of it, while a key or an address written over several elements is masked whole.
        struct Stretch {
            std::size_t from = kUnread;
            std::size_t extension = kUnread, digits = 0;   // an extension behind a word, also covered
        };
        Stretch found, across;
        if ((m_nodes[state].first != kNone || m_nodes[state].output != 0) && !text.EndsToken(at)) continue;
        std::size_t extension = kUnread;   // where an extension behind a word would begin
        for (std::uint32_t node = m_nodes[state].first != kNone ? state : m_nodes[state].output; node != 0 && found.from == kUnread;
             node = m_nodes[node].output) {
            for (std::uint32_t index = m_nodes[node].first; index != kNone; index = m_nextAtNode[index]) {
                const Spelling& spelling = m_spellings[index];
                const std::size_t from = at + 1 - spelling.Letters().size();
                if ((from > 0 && !text.EndsToken(from - 1)) || !text.SeparatedAsRuns(spelling, m_runHash[index], from, at)) continue;
                if (spelling.Where() == Spelling::Reach::OutsideFixedWords && text.InsideFixedWord(from, at)) continue;
                if (text.Left(from, at) || text.ReachesApart(from, at)) continue;
                Stretch here{from};
                // The number with its extension behind one word: the word stays.
                if (const std::wstring& digits = spelling.ExtensionBehindAWord(); !digits.empty()) {
                    if (extension == kUnread) extension = text.BehindAWord(at);
                    if (!text.TokenAt(extension, digits)) continue;
                    here.extension = extension;
                    here.digits = digits.size();
                }
                if (!text.OneValue(from, at)) {
                    if (across.from == kUnread || text.ValueEndsBetween(across.from, from) > 0) across = here;
                    continue;
                }
                found = here;
                break;
            }
        }
        if (found.from == kUnread) found = across;
        if (found.from == kUnread) continue;
        ++cover[found.from];
        --cover[at + 1];
        if (found.extension != kUnread) {
            ++cover[found.extension];
            --cover[found.extension + found.digits];
        }
    }
}

bool SpellingAutomaton::IsWholeValue(std::wstring_view value, const std::wstring& whole) const {
    std::wstring letters;
    for (const wchar_t ch : whole) {
        if (IsLetter(ch)) letters += ch;
    }
    const auto found = m_wholeByLetters.find(letters);
    if (found == m_wholeByLetters.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](std::uint32_t index) { return m_spellings[index].IsWhole(value); });
}

}  // namespace afx::spelling
