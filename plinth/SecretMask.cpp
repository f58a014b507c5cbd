#include "plinth/SecretMask.h"

#include <algorithm>
#include <array>
#include <set>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "afx/JobSecrets.h"
#include "afx/ShownTexts.h"
#include "plinth/UnlockKey.h"

namespace {

constexpr std::size_t kLongRun = 3;   // runs of this length and more are masked wherever they stand as a token
constexpr std::size_t kWholeCandidate = 16;   // values of more characters than blanks cannot be a secret of one or two letters
constexpr std::array<std::wstring_view, 6> kSecretIds = {L"key", L"username", L"firstname", L"phone", L"fax", L"email"};

using afx::spelling::IsIgnored;
using afx::spelling::IsLetter;

bool IsXmlBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

// A value as read, as far as it may be a secret of one or two letters as a whole: blanks, which
// an indented answer pads a value with, do not count.
class CandidateText {
public:
    void Add(wchar_t ch) {
        if (!Short()) return;
        if (!IsXmlBlank(ch)) ++m_shown;
        if (Short() && (!m_text.empty() || !IsXmlBlank(ch))) m_text += ch;
    }
    bool Short() const { return m_shown <= kWholeCandidate; }
    const std::wstring& Text() const { return m_text; }
    void Clear() { *this = CandidateText(); }

private:
    std::wstring m_text;   // from its first character that is no blank
    std::size_t m_shown = 0;
};

// One character of what the document says, as written (a reference as the character it stands
// for), with the place of the answer it stands at (a reference is one character over several
// places).
struct Said {
    wchar_t ch;
    std::uint32_t begin, end;   // an answer holds fewer than a million characters
    afx::spelling::Begins begins = afx::spelling::Begins::Nothing;   // a value of the document begins here
};
// Between two pieces: the end of a value, and no place of the answer.
constexpr Said kBetweenPieces{L' ', 0, 0, afx::spelling::Begins::Value};
using Stream = std::vector<Said>;

std::wstring Letters(std::wstring_view text) {
    std::wstring letters;
    for (const wchar_t ch : afx::spelling::Folded(text)) {
        if (IsLetter(ch)) letters += ch;
    }
    return letters;
}

bool NamesSecret(std::wstring_view id) {
    const std::wstring letters = Letters(id);
    return std::find(kSecretIds.begin(), kSecretIds.end(), letters) != kSecretIds.end();
}

bool NamesKey(std::wstring_view id) { return Letters(id) == kSecretIds[0]; }

bool IsIdName(std::wstring_view name) { return Letters(LocalName(name)) == L"id"; }

// What a secret element says of its value's kind (type="string") and its namespace declarations
// describe the answer, not the user: they stay readable unless they spell a secret.
bool DescribesTheElement(std::wstring_view name) {
    return LocalName(name) == L"type" || name == L"xmlns" || name.starts_with(L"xmlns:");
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

// What the answer's own secrets ask the copy to mask beyond their spellings: each run of three
// or more letters and digits, and the letters of a secret of several runs across any
// separators, wherever they stand as a token; and a secret of one or two letters where it is a
// whole value.
struct Guesses {
    std::vector<afx::spelling::Spelling> spellings;
    std::vector<std::wstring> wholes;
};

Guesses GuessesOf(const std::unordered_set<std::wstring>& secrets) {
    Guesses guesses;
    std::set<std::pair<std::wstring, std::vector<std::size_t>>> seen;
    const auto add = [&](std::wstring_view text) {
        afx::spelling::Spelling spelling(text);
        if (spelling.Letters().size() < kLongRun || !seen.emplace(spelling.Letters(), spelling.RunStarts()).second) return;
        guesses.spellings.push_back(std::move(spelling));
    };
    std::set<std::wstring> wholes;
    for (const std::wstring& secret : secrets) {
        // Its runs as written, so that each is read as the secret's letters are.
        std::vector<std::wstring> runs(1);
        for (const wchar_t ch : secret) {
            if (IsLetter(ch) || IsIgnored(ch)) {
                runs.back() += ch;
            } else if (!runs.back().empty()) {
                runs.emplace_back();
            }
        }
        if (runs.back().empty()) runs.pop_back();
        const std::wstring letters = Letters(secret);
        if (letters.empty()) continue;
        if (letters.size() < kLongRun) {
            wholes.insert(afx::spelling::WholeValue(secret));
            continue;
        }
        for (const std::wstring& run : runs) add(run);
        if (runs.size() < 2) continue;
        // Every letter a run of its own: any separators between any two.
        std::wstring apart;
        for (const wchar_t ch : secret) {
            if (IsLetter(ch)) apart += {ch, L' '};
        }
        add(apart);
    }
    guesses.wholes.assign(wholes.begin(), wholes.end());
    return guesses;
}

class Scanner {
public:
    Scanner(std::wstring_view document, const std::vector<std::wstring>& shown)
        : m_doc(document), m_hidden(document.size() + 1, 0), m_shown(document, shown) {}

    std::wstring Masked(const std::vector<std::wstring>& known, std::vector<std::wstring>* own) {
        Scan();
        Flush(m_joined);
        Flush(m_local);
        if (own) own->insert(own->end(), m_secrets.begin(), m_secrets.end());

        // Every spelling of the job's secrets from earlier and of the answer's own, as the job's
        // log writer reads them, also where markup or references split them: a secret's
        // characters are masked whatever shown text they stand in.
        std::vector<std::wstring> secrets(known);
        secrets.insert(secrets.end(), m_secrets.begin(), m_secrets.end());
        const std::vector<afx::spelling::Spelling> spellings = afx::spelling::SpellingsOf(secrets);
        MarkSpellings(m_content, spellings, false);
        MarkSpellings(m_pieces, spellings, false);
        // The answer's own secrets beyond their spellings, where they stand as a token in it.
        const Guesses guesses = GuessesOf(m_secrets);
        MarkSpellings(m_content, guesses.spellings, true);
        MarkSpellings(m_pieces, guesses.spellings, true);
        // A value is looked up by its letters among the spellings of one or two letters, so an
        // answer of many values and many secrets costs no comparison of each with each.
        std::unordered_map<std::wstring, std::vector<const afx::spelling::Spelling*>> shortByLetters;
        for (const afx::spelling::Spelling& spelling : spellings) {
            if (spelling.IsShort()) shortByLetters[spelling.Letters()].push_back(&spelling);
        }
        for (const Value& value : m_values) {
            bool whole = std::binary_search(guesses.wholes.begin(), guesses.wholes.end(), value.whole);
            if (!whole && !shortByLetters.empty()) {
                const auto found = shortByLetters.find(Letters(value.text));
                whole = found != shortByLetters.end() &&
                        std::any_of(found->second.begin(), found->second.end(),
                                    [&](const afx::spelling::Spelling* spelling) { return spelling->IsWhole(value.text); });
            }
            if (whole) Hide(value.begin, value.end);
        }
        std::wstring copy(m_doc);
        int depth = 0;
        for (std::size_t at = 0; at < copy.size(); ++at) {
            depth += m_hidden[at];
            if (depth > 0) copy[at] = L'*';
        }
        return copy;
    }

private:
    // A secret element's text (or a piece of it) is a secret of the answer.
    void Flush(std::wstring& text) {
        if (!Letters(text).empty()) m_secrets.insert(text);
        text.clear();
    }

    void Hide(std::size_t begin, std::size_t end) {
        if (begin >= end) return;
        ++m_hidden[begin];
        --m_hidden[end];
    }

    // A stretch masked on a guess, being no spelling of a secret (another attribute value of a
    // secret element): where it lies within a shown text (the user's id), the id names the user
    // and stays; a stretch that reaches beyond it is hidden whole.
    void HideUnlessShown(std::size_t begin, std::size_t end) {
        if (!m_shown.Hold(begin, end)) Hide(begin, end);
    }

    // The stream's spellings fall on the answer's places. What is masked on a guess (`guessed`:
    // a run of a secret, its letters across any separators) stays where it lies within a shown
    // text; a spelling of a secret is masked there too.
    void MarkSpellings(const Stream& text, const std::vector<afx::spelling::Spelling>& spellings, bool guessed) {
        if (spellings.empty()) return;
        std::wstring written;
        std::vector<afx::spelling::Begins> begins(text.size(), afx::spelling::Begins::Nothing);
        written.reserve(text.size());
        for (std::size_t at = 0; at < text.size(); ++at) {
            written += text[at].ch;
            begins[at] = text[at].begins;
        }
        std::vector<bool> covered(text.size(), false);
        const auto shown = [&](std::size_t first, std::size_t last) { return m_shown.Hold(text[first].begin, text[last].end); };
        afx::spelling::MarkSpellings(written, begins, spellings, covered, guessed ? shown : std::function<bool(std::size_t, std::size_t)>());
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (covered[at]) Hide(text[at].begin, text[at].end);
        }
    }

    static std::uint32_t Place(std::size_t at) { return static_cast<std::uint32_t>(at); }

    static void Say(Stream& stream, wchar_t ch, std::size_t begin, std::size_t end) { stream.push_back({ch, Place(begin), Place(end)}); }

    // What the secret elements hold makes the answer's secrets.
    void Content(wchar_t ch, std::size_t begin, std::size_t end) {
        Say(m_content, ch, begin, end);
        // A tag ends the value before it; a status's tags set its text apart.
        m_content.back().begins = std::exchange(m_tagBefore, afx::spelling::Begins::Nothing);
        if (m_leafOpen) m_leaf.Add(ch);
        if (m_secretDepth == 0) return;
        KeyChar(ch);
        m_joined += ch;
        m_local += ch;
    }

    // A value that may be a secret of one or two letters as a whole.
    void Candidate(const CandidateText& text, std::size_t begin, std::size_t end) {
        if (!text.Short()) return;
        std::wstring whole = afx::spelling::WholeValue(text.Text());
        if (!whole.empty()) m_values.push_back({std::move(whole), text.Text(), begin, end});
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

    // The characters from..to of the answer as a piece of their own.
    void Piece(std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) Say(m_pieces, m_doc[at], at, at + 1);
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

    // The end of a document type declaration (without an internal subset: the parser refused
    // one): its first ">" outside a quoted literal.
    std::size_t DeclarationEnd(std::size_t at) const {
        wchar_t quote = 0;
        for (; at < m_doc.size(); ++at) {
            if (quote != 0) {
                if (m_doc[at] == quote) quote = 0;
            } else if (m_doc[at] == L'"' || m_doc[at] == L'\'') {
                quote = m_doc[at];
            } else if (m_doc[at] == L'>') {
                break;
            }
        }
        return at;
    }

    struct Attribute {
        std::size_t nameBegin, nameEnd, valueBegin, valueEnd;
        Stream value;
        CandidateText text;   // as read, references decoded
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
                        at = std::min(m_doc.size(), end + 3);
            } else if (Ahead(at).starts_with(L"<![CDATA[")) {
                const std::size_t end = Until(at + 9, L"]]>");
                        for (std::size_t ch = at + 9; ch < end; ++ch) Content(m_doc[ch], ch, ch + 1);
                        at = std::min(m_doc.size(), end + 3);
            } else if (Ahead(at).starts_with(L"<?")) {
                const std::size_t end = Until(at + 2, L"?>");
                Piece(at + 2, end);
                        at = std::min(m_doc.size(), end + 2);
            } else if (Ahead(at).starts_with(L"<!")) {
                const std::size_t end = DeclarationEnd(at);
                Piece(at + 2, end);
                        at = std::min(m_doc.size(), end + 1);
            } else if (Ahead(at).starts_with(L"</")) {
                at = EndTag(at);
            } else {
                at = StartTag(at);
            }
        }
    }

    std::size_t EndTag(std::size_t at) {
        Tag(at + 2);
        // A status is no secret: the answer must stay readable whatever a short secret is.
        if (m_leafOpen && !m_leafIsStatus) Candidate(m_leaf, m_leafBegin, at);
        m_leafOpen = false;
        const std::size_t nameEnd = NameEnd(at + 2);
        Piece(at + 2, nameEnd);
        const std::size_t end = std::min(m_doc.size(), Until(nameEnd, L">") + 1);
        Close(at);
        return end;
    }

    // What the open key elements send: the first four characters of their first run, whatever
    // stands before it. The ones opened earlier have seen all that later ones have seen, so the
    // list holds, outermost first, the done ones (run ended or full), the started ones and the
    // ones that have seen no letter yet; a letter goes to the ones not done, at most four to
    // each, so the work stays bounded however deep they nest.
    void KeyChar(wchar_t ch) {
        if (IsIgnored(ch)) return;
        if (!IsLetter(ch)) {
            m_keysDone = std::max(m_keysDone, m_keysStarted);
            return;
        }
        for (std::size_t at = m_keysDone; at < m_keys.size(); ++at) m_keys[at] += ch;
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

    // A tag whose name begins at `name` ends a value; a status's, which no secret continues,
    // sets its text apart: a status "0" is no digit of a number beside it.
    void Tag(std::size_t name) {
        using afx::spelling::Begins;
        const bool status = LocalName(m_doc.substr(name, NameEnd(name) - name)) == L"status";
        m_tagBefore = std::max(m_tagBefore, status ? Begins::Apart : Begins::Value);
    }

    std::size_t StartTag(std::size_t at) {
        Tag(at + 1);
        m_leafOpen = false;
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
                wchar_t ch = m_doc[pos];
                std::size_t end = pos + 1;
                if (ch == L'&') end = Reference(pos, &ch);
                Say(attribute.value, ch, pos, end);
                attribute.text.Add(ch);
                pos = end;
            }
            attribute.valueEnd = std::min(pos, m_doc.size());
            ++pos;
            attributes.push_back(std::move(attribute));
        }
        pos = std::min(pos, m_doc.size());
        Open(attributes, pos, empty);
        if (!empty) {
            m_leafIsStatus = LocalName(m_doc.substr(at + 1, nameEnd - at - 1)) == L"status";
            m_leafOpen = true;
            m_leafBegin = pos;
            m_leaf.Clear();
        }
        return pos;
    }

    static std::wstring Text(const Stream& stream) {
        std::wstring text;
        for (const Said& ch : stream) text += ch.ch;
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
            if (secret && !namesSecret(attribute) && !DescribesTheElement(m_doc.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin))) {
                // What a secret element carries besides its id, its type and its namespaces may be
                // the secret too; it is not looked for elsewhere.
                HideUnlessShown(attribute.valueBegin, attribute.valueEnd);
            }
            Candidate(attribute.text, attribute.valueBegin, attribute.valueEnd);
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

    struct Value {
        std::wstring whole;   // as an own secret is compared with it
        std::wstring text;    // as read
        std::size_t begin, end;
    };

    std::wstring_view m_doc;
    std::vector<int> m_hidden;        // +1 where a hidden stretch begins, -1 where it ends
    afx::ShownPlaces m_shown;         // where the job's shown texts stand
    Stream m_content;                 // all character data, markup between left out
    afx::spelling::Begins m_tagBefore = afx::spelling::Begins::Nothing;   // of the tags since the last character data
    Stream m_pieces;                  // names, attribute values, comments, instructions, one behind the other
    struct OpenElement {
        bool secret, key;
    };
    std::vector<OpenElement> m_open;
    std::vector<std::wstring> m_keys; // what the open key elements send, outermost first
    std::size_t m_keysDone = 0, m_keysStarted = 0;
    int m_secretDepth = 0;
    std::size_t m_contentBegin = 0;   // of the outermost open secret element
    std::wstring m_joined, m_local;   // the text being read, of the outermost and the innermost secret element
    std::unordered_set<std::wstring> m_secrets;
    bool m_leafOpen = false;          // no tag since the last start tag: its text may be a value
    bool m_leafIsStatus = false;
    std::size_t m_leafBegin = 0;
    CandidateText m_leaf;
    std::vector<Value> m_values;      // element texts and attribute values short enough to be a whole secret
};

}  // namespace

std::wstring MaskSecretsInPlace(std::wstring_view document, const std::vector<std::wstring>& known,
                                std::vector<std::wstring>* own, const std::vector<std::wstring>& shown) {
    return Scanner(document, shown).Masked(known, own);
}

std::wstring_view LocalName(std::wstring_view name) {
    const std::size_t colon = name.rfind(L':');
    return colon == std::wstring_view::npos ? name : name.substr(colon + 1);
}
