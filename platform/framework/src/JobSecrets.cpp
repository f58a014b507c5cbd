#include "afx/JobSecrets.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "afx/OneLine.h"
#include "afx/WrittenMasking.h"
#include "win32/CodePage.h"

namespace afx {
namespace spelling {

namespace {
bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == 0xA0; }

bool IsCodePoint(wchar_t ch) {
    const auto value = static_cast<std::uint32_t>(ch);
    return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}
}  // namespace

bool IsLetter(wchar_t ch) {
    if (ch < 0x80) return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
    if (!IsCodePoint(ch)) return false;
    const auto c = static_cast<UChar32>(ch);
    if (u_isalnum(c)) return true;
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool IsIgnored(wchar_t ch) {
    if (ch == L'\t' || ch == L'\n' || ch == L'\r' || ch == L'\v' || ch == L'\f' || ch == 0x85) return false;
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return true;
    if (ch < 0xAD || !IsCodePoint(ch)) return false;
    // Format characters, and what no viewer draws either: the combining grapheme joiner,
    // variation selectors, the Hangul fillers, tags.
    const auto c = static_cast<UChar32>(ch);
    return u_charType(c) == U_FORMAT_CHAR || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

namespace {
// Appends the compatibility decomposition of one character: a letter written full-width, as a
// ligature or with its accent composed is read as the letters it shows.
void AppendDecomposed(UChar32 c, std::wstring& out) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    UChar decomposed[32];
    const int32_t length = U_SUCCESS(status) ? unorm2_getDecomposition(nfkd, c, decomposed, 32, &status) : -1;
    if (length < 0 || U_FAILURE(status)) {
        out += static_cast<wchar_t>(c);
        return;
    }
    for (int32_t at = 0; at < length;) {
        UChar32 one = 0;
        U16_NEXT(decomposed, at, length, one);
        out += static_cast<wchar_t>(one);
    }
}

// Appends ICU's full case folding of one character.
void AppendCaseFolded(UChar32 c, std::wstring& out) {
    UChar source[2];
    int length = 0;
    UBool error = false;
    U16_APPEND(source, length, 2, c, error);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (error || U_FAILURE(status)) {
        out += static_cast<wchar_t>(c);
        return;
    }
    for (int32_t at = 0; at < foldedLength;) {
        UChar32 one = 0;
        U16_NEXT(folded, at, foldedLength, one);
        out += static_cast<wchar_t>(one);
    }
}
}  // namespace

void AppendFolded(wchar_t ch, std::wstring& out) {
    if (ch < 0x80) {
        out += ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
        return;
    }
    if (!IsCodePoint(ch)) {
        out += ch;
        return;
    }
    // Decomposed, folded and decomposed again, so that every way of writing a letter reads alike;
    // the Turkish dotted and dotless i read as "i" in either case, as "IŞIK" spells "Işık" (a dot
    // above behind an "i" is read through).
    std::wstring decomposed, folded;
    AppendDecomposed(static_cast<UChar32>(ch), decomposed);
    for (const wchar_t one : decomposed) AppendCaseFolded(static_cast<UChar32>(one), folded);
    for (const wchar_t one : folded) {
        if (one == 0x0131) {
            out += L'i';
        } else if (one == 0x0307 && !out.empty() && out.back() == L'i') {
            continue;
        } else if (one < 0x80 || IsIgnored(one)) {
            if (!IsIgnored(one)) out += one;
        } else {
            AppendDecomposed(static_cast<UChar32>(one), out);
        }
    }
}

std::wstring Folded(std::wstring_view text) {
    std::wstring folded;
    for (const wchar_t ch : text) {
        if (!IsIgnored(ch)) AppendFolded(ch, folded);
    }
    return folded;
}

std::wstring WholeValue(std::wstring_view text) {
    std::wstring value;
    for (const wchar_t ch : text) {
        if (!IsIgnored(ch) && !IsBlank(ch)) AppendFolded(ch, value);
    }
    return value;
}

Spelling::Spelling(std::wstring_view secret) : m_literal(WholeValue(secret)) {
    bool gap = false;
    for (const wchar_t ch : Folded(secret)) {
        if (!IsLetter(ch)) {
            gap = true;
            continue;
        }
        if (gap && !m_letters.empty()) m_runStarts.push_back(m_letters.size());
        gap = false;
        m_letters += ch;
    }
}

bool Spelling::RunBeginsAt(std::size_t at) const {
    return at == 0 || std::binary_search(m_runStarts.begin(), m_runStarts.end(), at);
}

bool Spelling::IsWhole(std::wstring_view value) const {
    if (m_letters.empty()) return false;
    std::wstring folded = Folded(value);
    const std::size_t first = folded.find_first_not_of(L" \t\r\n\u00A0");
    if (first == std::wstring::npos) return false;
    folded = folded.substr(first, folded.find_last_not_of(L" \t\r\n\u00A0") - first + 1);
    if (WholeValue(folded) == m_literal) return true;
    // Else its letters and digits, from its first character to its last, with separators only
    // between the secret's runs.
    std::size_t letter = 0;
    bool gap = false;
    for (const wchar_t ch : folded) {
        if (!IsLetter(ch)) {
            if (letter == 0) return false;
            gap = true;
            continue;
        }
        if (letter >= m_letters.size() || ch != m_letters[letter] || (gap && !RunBeginsAt(letter))) return false;
        gap = false;
        ++letter;
    }
    return !gap && letter == m_letters.size();
}

std::vector<Spelling> SpellingsOf(const std::vector<std::wstring>& secrets) {
    std::vector<Spelling> spellings;
    std::set<std::wstring> seen;
    for (const std::wstring& secret : secrets) {
        Spelling spelling(secret);
        if (!spelling.empty() && seen.insert(WholeValue(secret)).second) spellings.push_back(std::move(spelling));
    }
    return spellings;
}

void MarkSpellings(std::wstring_view folded, const std::vector<Spelling>& spellings, std::vector<bool>& covered) {
    // The text's letters and digits, each with its place and how many of them so far follow a
    // separator.
    std::wstring letters;
    std::vector<std::size_t> place;
    std::vector<std::size_t> gaps(1, 0);   // gaps[k]: of the first k letters, those behind a separator
    bool gap = false;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        if (!IsLetter(folded[at])) {
            gap = true;
            continue;
        }
        gaps.push_back(gaps.back() + (gap && !letters.empty() ? 1 : 0));
        letters += folded[at];
        place.push_back(at);
        gap = false;
    }
    const auto gapBefore = [&](std::size_t k) { return gaps[k + 1] - gaps[k]; };
    for (const Spelling& spelling : spellings) {
        const std::wstring& word = spelling.Letters();
        if (spelling.IsShort() || word.size() > letters.size()) continue;
        // Knuth-Morris-Pratt: linear in the text whatever it repeats.
        std::vector<std::size_t> border(word.size() + 1, 0);
        for (std::size_t at = 1, k = 0; at < word.size(); ++at) {
            while (k > 0 && word[at] != word[k]) k = border[k];
            if (word[at] == word[k]) ++k;
            border[at + 1] = k;
        }
        std::vector<std::size_t> runStarts;
        for (std::size_t at = 1; at < word.size(); ++at) {
            if (spelling.RunBeginsAt(at)) runStarts.push_back(at);
        }
        for (std::size_t at = 0, k = 0; at < letters.size(); ++at) {
            while (k > 0 && letters[at] != word[k]) k = border[k];
            if (letters[at] == word[k]) ++k;
            if (k < word.size()) continue;
            k = border[k];
            // A separator inside the match stands only where a run of the secret begins.
            const std::size_t begin = at + 1 - word.size();
            std::size_t atRunStarts = 0;
            for (const std::size_t start : runStarts) atRunStarts += gapBefore(begin + start);
            if (gaps[at + 1] - gaps[begin + 1] != atRunStarts) continue;
            for (std::size_t letter = begin; letter <= at; ++letter) covered[place[letter]] = true;
        }
    }
}

}  // namespace spelling

namespace {

using namespace spelling;

struct Masks {
    std::vector<Spelling> spellings;
    std::vector<std::wstring> shown;
    bool empty() const { return spellings.empty(); }
};

struct JobSet {
    std::mutex lock;
    std::vector<std::wstring> secrets;
    std::shared_ptr<const Masks> masks = std::make_shared<const Masks>();
};

// Never destroyed: a line may be written while the process ends.
JobSet& TheSet() {
    static auto* set = new JobSet();
    return *set;
}

std::shared_ptr<const Masks> Snapshot() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    return set.masks;
}

// The spellings in a text: its folded characters, without the ignored ones, each with the
// place of the text it comes from.
void MarkFound(std::wstring_view text, const std::vector<Spelling>& spellings, std::vector<bool>& hit) {
    std::wstring folded;
    std::vector<std::size_t> place;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsIgnored(text[at])) continue;
        AppendFolded(text[at], folded);
        place.resize(folded.size(), at);
    }
    std::vector<bool> covered(folded.size(), false);
    MarkSpellings(folded, spellings, covered);
    for (std::size_t at = 0; at < folded.size(); ++at) {
        if (covered[at]) hit[place[at]] = true;
    }
}

// Whether the element text that begins behind the ">" at `tagEnd` is a status: an answer must stay
// readable whatever a short secret is.
bool IsStatusText(std::wstring_view text, std::size_t tagEnd) {
    const std::size_t tag = text.rfind(L'<', tagEnd);
    if (tag == std::wstring_view::npos) return false;
    std::wstring_view name = text.substr(tag + 1, tagEnd - tag - 1);
    name = name.substr(0, std::min(name.size(), name.find_first_of(L" \t\r\n/")));
    const std::size_t colon = name.rfind(L':');
    return (colon == std::wstring_view::npos ? name : name.substr(colon + 1)) == L"status";
}

// Values that stand whole between quotes or between an element's tags.
void MarkWholeValues(std::wstring_view text, const std::vector<Spelling>& spellings, std::vector<bool>& hit) {
    std::vector<const Spelling*> shorts;
    for (const Spelling& spelling : spellings) {
        if (spelling.IsShort()) shorts.push_back(&spelling);
    }
    if (shorts.empty()) return;
    const auto check = [&](std::size_t begin, std::size_t end) {
        const std::wstring_view value = text.substr(begin, end - begin);
        if (std::none_of(shorts.begin(), shorts.end(), [&](const Spelling* s) { return s->IsWhole(value); })) return;
        for (std::size_t at = begin; at < end; ++at) hit[at] = true;
    };
    for (const wchar_t quote : {L'"', L'\''}) {
        std::size_t open = text.find(quote);
        while (open != std::wstring_view::npos) {
            const std::size_t close = text.find(quote, open + 1);
            if (close == std::wstring_view::npos) break;
            check(open + 1, close);
            open = close;
        }
    }
    for (std::size_t open = text.find(L'>'); open != std::wstring_view::npos; open = text.find(L'>', open + 1)) {
        const std::size_t close = text.find_first_of(L"<>", open + 1);
        if (close != std::wstring_view::npos && text[close] == L'<' && !IsStatusText(text, open)) check(open + 1, close);
    }
}

// Whether the character shows a letter or digit: one itself, or one written as a ligature, a
// fraction or a sign ("ﬁ", "½", "℡").
bool ShowsLetter(wchar_t ch) {
    if (IsLetter(ch)) return true;
    if (ch < 0x80) return false;
    std::wstring folded;
    AppendFolded(ch, folded);
    return std::any_of(folded.begin(), folded.end(), [](wchar_t one) { return IsLetter(one); });
}

std::vector<bool> Hits(std::wstring_view text, const Masks& masks) {
    std::vector<bool> hit(text.size(), false);
    MarkFound(text, masks.spellings, hit);
    MarkWholeValues(text, masks.spellings, hit);
    for (const std::wstring& shown : masks.shown) {
        for (std::size_t at = text.find(shown); at != std::wstring_view::npos; at = text.find(shown, at + 1)) {
            std::fill(hit.begin() + static_cast<std::ptrdiff_t>(at), hit.begin() + static_cast<std::ptrdiff_t>(at + shown.size()), false);
        }
    }
    return hit;
}

}  // namespace

void AddJobSecret(std::wstring_view secret) {
    const std::size_t first = secret.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos) return;
    secret = secret.substr(first, secret.find_last_not_of(L" \t\r\n") - first + 1);
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    if (std::find(set.secrets.begin(), set.secrets.end(), secret) != set.secrets.end()) return;
    set.secrets.emplace_back(secret);
    set.masks = std::make_shared<const Masks>(Masks{SpellingsOf(set.secrets), set.masks->shown});
}

void AddJobShownText(std::wstring_view text) {
    if (text.empty()) return;
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    Masks masks = *set.masks;
    if (std::find(masks.shown.begin(), masks.shown.end(), text) != masks.shown.end()) return;
    masks.shown.emplace_back(text);
    set.masks = std::make_shared<const Masks>(std::move(masks));
}

void ForgetJobSecrets() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    set.secrets.clear();
    set.masks = std::make_shared<const Masks>();
}

std::vector<std::wstring> JobSecrets() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    return set.secrets;
}

std::wstring MaskJobSecrets(std::wstring_view text) {
    const std::shared_ptr<const Masks> masks = Snapshot();
    std::wstring masked(text);
    if (masks->empty()) return masked;
    const std::vector<bool> hit = Hits(text, *masks);
    for (std::size_t at = 0; at < masked.size(); ++at) {
        if (hit[at] && ShowsLetter(masked[at])) masked[at] = L'*';
    }
    return masked;
}

void MaskJobSecretsInBytes(std::string& bytes) {
    const std::shared_ptr<const Masks> masks = Snapshot();
    if (masks->empty() || bytes.empty()) return;
    if (bytes.size() % 2 == 0) {
        std::wstring units(bytes.size() / 2, L'\0');
        for (std::size_t at = 0; at < units.size(); ++at) {
            units[at] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * at]) |
                                             (static_cast<unsigned char>(bytes[2 * at + 1]) << 8));
        }
        const std::vector<bool> hit = Hits(units, *masks);
        for (std::size_t at = 0; at < units.size(); ++at) {
            if (!hit[at] || !ShowsLetter(units[at])) continue;
            bytes[2 * at] = '*';
            bytes[2 * at + 1] = '\0';
        }
    }
    std::wstring chars;
    chars.reserve(bytes.size());
    for (const char byte : bytes) {
        const std::wstring one = win32::AnsiToWide(std::string(1, byte));
        chars += one.size() == 1 ? one[0] : L'?';
    }
    const std::vector<bool> hit = Hits(chars, *masks);
    for (std::size_t at = 0; at < chars.size(); ++at) {
        if (hit[at] && ShowsLetter(chars[at])) bytes[at] = '*';
    }
}

void KeepShownTexts(std::wstring_view source, std::wstring& masked) {
    if (masked.size() != source.size()) return;
    const std::shared_ptr<const Masks> masks = Snapshot();
    for (const std::wstring& shown : masks->shown) {
        for (std::size_t at = source.find(shown); at != std::wstring_view::npos; at = source.find(shown, at + 1)) {
            masked.replace(at, shown.size(), shown);
        }
    }
}

void WriteLineToStderr(std::wstring_view text) {
    const std::string bytes = win32::WideToUtf8(OneLine(MaskJobSecretsInLine(text)) + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace afx
