#pragma once
// Many spellings looked for in one pass over a folded text (Aho-Corasick over their letters),
// so that masking costs time linear in the text however many and however long the secrets are.
// A found stretch of letters is a spelling only where it is a whole token (OneToken; the end of
// a document's value ends a token), a phone number's form that is read with its extension only
// where one word and the extension's digits follow it, and where the text's separators inside it stand
// where the secret's runs begin; that is told in constant time for a stretch without separators,
// one separated exactly as the secret and a phone number, and otherwise by its separators alone,
// within a budget of a few looks per letter of the text: a text that spends it (a secret of many
// runs repeated with some of its separators left out) has its further stretches masked unlooked,
// more than a spelling rather than a wait.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "afx/JobSecrets.h"

namespace afx::spelling {

// The letters of a folded text, as the automaton reads them: the separators between them
// counted, their words known.
class TextLetters {
public:
    // `source` (where given) is the text the folded one was read from, and `place` the place in
    // it of each folded character: tokens are told by the characters as written there, so that
    // a Latin letter beside a Cyrillic word, which both read in Latin letters, is no part of it.
    // `begins` (where given, as long as `source`) says of each character of the source what
    // value of a document begins there (an answer's copy): a token ends there, though no run is
    // split, a spelling that reaches back over fewer value ends wins over one that reaches
    // further, and none reaches over a value set apart.
    explicit TextLetters(std::wstring_view folded, std::wstring_view source = {}, const std::vector<std::uint32_t>* place = nullptr,
                         const std::vector<Begins>* begins = nullptr);
    // A found stretch, by the places in the source of its first and last letters, for which
    // `leave` holds is no spelling.
    void Leave(std::function<bool(std::size_t first, std::size_t last)> leave) { m_leave = std::move(leave); }

    const std::wstring& Letters() const { return m_letters; }
    // The place in the folded text of the k-th letter.
    std::size_t Place(std::size_t k) const { return m_place[k]; }
    // Whether the letters from..to (inclusive) are a spelling with these runs, separators
    // inside them only where a run begins.
    bool SeparatedAsRuns(const Spelling& spelling, std::uint64_t runHash, std::size_t from, std::size_t to) const;
    // Whether from..to (inclusive) are a whole token: no letter of one token with its first
    // stands directly before it, none with its last directly behind it.
    bool WholeToken(std::size_t from, std::size_t to) const;
    // Whether the k-th letter is the last of its token: no spelling that ends inside a token is
    // looked at, so a long token costs no look per spelling that ends inside it.
    bool EndsToken(std::size_t k) const;
    // Whether from..to (inclusive) lie within one value of the document.
    bool OneValue(std::size_t from, std::size_t to) const { return ValueEndsBetween(from, to) == 0; }
    // Whether from..to (inclusive) reach over a value set apart.
    bool ReachesApart(std::size_t from, std::size_t to) const { return !m_apart.empty() && m_apart[from] != m_apart[to]; }
    // How many values of the document end between the from-th letter and the to-th.
    std::size_t ValueEndsBetween(std::size_t from, std::size_t to) const { return m_value.empty() ? 0 : m_value[to] - m_value[from]; }
    // Whether from..to (inclusive) lie inside a longer word the program writes itself.
    bool InsideFixedWord(std::size_t from, std::size_t to) const;
    // Whether from..to (inclusive) are to be left (Leave).
    bool Left(std::size_t from, std::size_t to) const { return m_leave && m_leave(m_from[from], m_from[to]); }
    // The first letter behind one word of letters that stands right behind the k-th letter,
    // blanks, line ends, a dot or a colon around it or nothing, all in one value: no digit and no
    // separator inside the word, and more than the letters a to f (a dump's byte). The count of letters where no word stands there.
    std::size_t BehindAWord(std::size_t k) const;
    // Whether the letters from `from` on are `token`, no separator inside it, and end a token.
    bool TokenAt(std::size_t from, std::wstring_view token) const;

private:
    std::wstring m_letters;
    std::vector<std::uint32_t> m_place;
    std::wstring m_written;                 // of each letter, the character it was read from
    std::vector<std::uint32_t> m_from;      // of each letter, the place of that character
    std::vector<bool> m_plainBefore;        // of each letter, nothing but blanks, dots and colons since the letter before
    std::vector<std::uint32_t> m_apart;     // of each letter, the values set apart that began up to it; empty: none
    std::vector<std::uint32_t> m_value;     // of each letter, the values of the document ended before it; empty: one
    std::vector<std::uint32_t> m_gaps;      // m_gaps[k]: of the first k letters, those behind a separator
    std::vector<std::uint32_t> m_notPhoneGaps;   // the same, behind separators that group no phone number
    std::vector<std::uint32_t> m_nextGap;   // the first letter from k on that is behind a separator
    std::vector<std::uint64_t> m_gapHash;   // prefix sums of kPower^k over the letters behind a separator
    std::vector<std::uint64_t> m_power;
    std::vector<std::uint32_t> m_word;      // of each letter
    std::vector<std::uint32_t> m_wordBegin, m_wordEnd;
    mutable std::vector<std::int8_t> m_fixed;   // per word: unknown (-1), no, yes
    mutable std::size_t m_looksLeft = 0;        // at separators inside found stretches
    std::function<bool(std::size_t, std::size_t)> m_leave;
};

// The spellings of a set, each looked for as its reach says.
class SpellingAutomaton {
public:
    explicit SpellingAutomaton(std::vector<Spelling> spellings);

    const std::vector<Spelling>& Spellings() const { return m_spellings; }
    // Adds +1/-1 at the first letter of every spelling found and behind its last: `cover` has one
    // place more than the text has letters.
    void Mark(const TextLetters& text, std::vector<int>& cover) const;
    bool HasWholeValues() const { return !m_wholeByLetters.empty(); }
    // Whether the value (an element's text or a quoted value, folded without its blanks and
    // ignored characters as `whole`) is one of the set's secrets of one or two letters.
    bool IsWholeValue(std::wstring_view value, const std::wstring& whole) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::size_t kUnread = static_cast<std::size_t>(-1);
    struct Node {
        std::uint32_t fail = 0;
        std::uint32_t output = 0;   // the nearest node on the fail chain where spellings end; 0: none
        std::uint32_t first = kNone;   // the first spelling that ends here
    };
    std::uint32_t Child(std::uint32_t node, wchar_t ch) const;

    std::vector<Spelling> m_spellings;
    std::vector<std::uint64_t> m_runHash;
    std::vector<std::uint32_t> m_nextAtNode;   // the next spelling that ends at the same node
    std::vector<Node> m_nodes;
    std::unordered_map<std::uint64_t, std::uint32_t> m_edges;
    // The secrets of one or two letters by their letters.
    std::unordered_map<std::wstring, std::vector<std::uint32_t>> m_wholeByLetters;
};

}  // namespace afx::spelling
