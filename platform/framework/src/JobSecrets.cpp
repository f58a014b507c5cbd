#include "afx/JobSecrets.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "AsciiLetters.h"
#include "LetterKinds.h"
#include "NameSpellings.h"
#include "SpellingAutomaton.h"
#include "afx/JobSecretsLearnt.h"
#include "afx/OneLine.h"
#include "afx/ShownTexts.h"
#include "afx/WrittenMasking.h"
#include "win32/CodePage.h"
#include "win32/Stop.h"

namespace afx {
namespace spelling {

namespace {
bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == 0xA0; }

bool IsMark(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Every mark a script writes over, under or between its letters is read through: a combining
// mark (an accent, an underline, Hebrew and Arabic vowel points, the vowel signs of Thai or
// Devanagari) and a stretch between joined letters (the Arabic tatweel). The kana voicing marks
// are part of their syllable, and the kana length mark is a sound of its own.
bool IsReadThroughMark(UChar32 c) {
    if (c < 0x300 || c == 0x3099 || c == 0x309A || c == 0x30FC || c == 0xFF70) return false;
    return IsMark(c) || (u_charType(c) == U_MODIFIER_LETTER && u_hasBinaryProperty(c, UCHAR_EXTENDER));
}

// Appends the compatibility decomposition of one character: a letter written full-width, as a
// ligature or with its accent composed is read as the letters it shows.
void AppendNormalized(const UNormalizer2* form, UChar32 c, std::wstring& out) {
    UChar source[2] = {0, 0};
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(source, length, 2, c, error);
    UChar normalized[32];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t normalizedLength = error || form == nullptr ? -1 : unorm2_normalize(form, source, length, normalized, 32, &status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (normalizedLength < 0 || U_FAILURE(status)) {
        out += static_cast<wchar_t>(c);
        return;
    }
    for (int32_t at = 0; at < normalizedLength;) {
        UChar32 one = 0;
        U16_NEXT(normalized, at, normalizedLength, one);
        out += static_cast<wchar_t>(one);
    }
}

// ICU loads the compatibility forms on their first use, and a load whose allocation failed
// stays failed for the rest of the process: every letter would then read as itself, and a
// secret written in letters that only their decomposition tells ("𝐉𝐨𝐫𝐠") would stay in the
// job's lines. They are loaded with the library, before a job can run out of memory; where even
// that failed, reading a letter fails as out of memory, never as a letter read otherwise.
using NormalizerInstance = const UNormalizer2* (*)(UErrorCode*);

const UNormalizer2* Normalizer(NormalizerInstance instance) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* form = instance(&status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    return U_SUCCESS(status) ? form : nullptr;
}

[[maybe_unused]] const bool kCompatibilityFormsLoaded = [] {
    UErrorCode decomposed = U_ZERO_ERROR;
    UErrorCode composed = U_ZERO_ERROR;
    unorm2_getNFKDInstance(&decomposed);
    unorm2_getNFKCInstance(&composed);
    return U_SUCCESS(decomposed) && U_SUCCESS(composed);
}();

void AppendDecomposed(UChar32 c, std::wstring& out) {
    AppendNormalized(Normalizer(unorm2_getNFKDInstance), c, out);
}

// Appends ICU's full case folding of one character.
void AppendCaseFolded(UChar32 c, std::wstring& out) {
    UChar source[2] = {0, 0};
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

// Every character as the maskers read it, worked out once per process.
class FoldTable {
public:
    const std::wstring& Of(wchar_t ch) {
        {
            std::shared_lock read(m_lock);
            if (const auto found = m_folded.find(ch); found != m_folded.end()) return found->second;
        }
        std::wstring folded = Fold(ch);
        std::unique_lock write(m_lock);
        return m_folded.emplace(ch, std::move(folded)).first->second;
    }

private:
    std::wstring Fold(wchar_t ch) {
        // The spacing voicing marks voice the kana before them, as the combining ones do (their
        // compatibility form would put a space between).
        if (ch == 0x309B) return L"\u3099";
        if (ch == 0x309C) return L"\u309A";
        std::wstring out;
        const auto c = static_cast<UChar32>(ch);
        if (IsWrittenWithoutSpaces(ch)) {
            // Decomposed, its voicing mark kept: a kana reads as its syllable and voicing mark
            // however written (composed, with a combining mark, in half-width with a mark of its
            // own), a Hangul syllable as its jamo, as a name decomposed is written.
            std::wstring decomposed;
            AppendDecomposed(c, decomposed);
            for (const wchar_t one : decomposed) {
                if (!IsReadThroughMark(static_cast<UChar32>(one))) AppendCaseFolded(static_cast<UChar32>(one), out);
            }
            return out;
        }
        // Decomposed, folded and decomposed again, so that every way of writing a letter reads
        // alike; the Turkish dotted and dotless i read as "i" in either case.
        std::wstring decomposed, folded;
        AppendDecomposed(c, decomposed);
        for (const wchar_t one : decomposed) AppendCaseFolded(static_cast<UChar32>(one), folded);
        for (const wchar_t one : folded) {
            if (one == 0x0131) {
                out += L'i';
                continue;
            }
            if (IsIgnored(one)) continue;
            if (one < 0x80) {
                out += one;
                continue;
            }
            std::wstring again;
            AppendDecomposed(static_cast<UChar32>(one), again);
            for (const wchar_t letter : again) {
                if (IsReadThroughMark(static_cast<UChar32>(letter)) || IsSignLetter(letter)) continue;
                if (letter < 0x80 || !u_isalnum(static_cast<UChar32>(letter)) || IsWrittenWithoutSpaces(letter)) {
                    out += letter;
                } else {
                    out += InAscii(letter);
                }
            }
        }
        return out;
    }

    // A modifier letter of no script that stands for no sound of its own (the prime that
    // transliterations write for a soft sign, an apostrophe-like okina or ayn) is read through
    // like a mark: "Igorʹ" is "Igor", as the word the transliteration of "Игорь" writes.
    static bool IsSignLetter(wchar_t letter) {
        const auto c = static_cast<UChar32>(letter);
        if (u_charType(c) != U_MODIFIER_LETTER) return false;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(c, &status) != USCRIPT_COMMON || U_FAILURE(status)) return false;
        const std::string_view ascii = AsciiSpellingOf(letter);
        return std::none_of(ascii.begin(), ascii.end(), [](char one) { return std::isalnum(static_cast<unsigned char>(one)) != 0; });
    }

    // The letter as it is written in ASCII ("ł" as "l", "ж" as "z"); the letter itself where no
    // transliteration gives letters or digits.
    static std::wstring InAscii(wchar_t letter) {
        const std::string_view ascii = AsciiSpellingOf(letter);
        if (ascii.empty()) return std::wstring(1, letter);
        return std::wstring(ascii.begin(), ascii.end());
    }

    std::shared_mutex m_lock;
    std::unordered_map<wchar_t, std::wstring> m_folded;
};

// Never destroyed: a line may be written while the process ends.
FoldTable& TheFoldTable() {
    static auto* table = new FoldTable();
    return *table;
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
    out += TheFoldTable().Of(ch);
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
    std::wstring letters;
    std::vector<std::size_t> runStarts;
    for (const wchar_t ch : Folded(secret)) {
        if (!IsLetter(ch)) {
            gap = true;
            continue;
        }
        if (gap && !letters.empty()) runStarts.push_back(letters.size());
        gap = false;
        letters += ch;
    }
    SetLetters(std::move(letters), std::move(runStarts));
    // Its letters as written, not as read: "Ж" is one letter, though it reads as "zh".
    std::size_t count = 0;
    bool unspaced = false;
    for (const wchar_t ch : secret) {
        if (IsIgnored(ch) || !IsLetter(ch) || (ch >= 0x80 && IsMark(static_cast<UChar32>(ch)))) continue;
        ++count;
        unspaced = unspaced || IsWrittenWithoutSpaces(ch);
    }
    m_reach = unspaced || count > 4 ? Reach::Anywhere : count < 3 ? Reach::WholeValue : Reach::OutsideFixedWords;
}

void Spelling::SetLetters(std::wstring letters, std::vector<std::size_t> runStarts) {
    m_letters = std::move(letters);
    m_runStarts = std::move(runStarts);
    m_anySeparators = !m_letters.empty() && m_runStarts.size() + 1 == m_letters.size();
}

bool Spelling::RunBeginsAt(std::size_t at) const {
    return at == 0 || std::binary_search(m_runStarts.begin(), m_runStarts.end(), at);
}

bool Spelling::IsWhole(std::wstring_view value) const {
    if (m_letters.empty()) return false;
    std::wstring folded = Folded(value);
    // Blanks around it, also line ends and tabs as the log shows them (a line read back).
    constexpr std::wstring_view kAround = L" \t\r\n\u00A0\u00B6\u00A4";
    const std::size_t first = folded.find_first_not_of(kAround);
    if (first == std::wstring::npos) return false;
    folded = folded.substr(first, folded.find_last_not_of(kAround) - first + 1);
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

namespace {
constexpr std::size_t kMostContractions = 4;   // of "ae", "oe", "ue" in one secret: 16 forms at most

// The secret with its German umlauts spelt out ("Jörg" as "Joerg").
std::wstring UmlautsSpeltOut(std::wstring_view secret) {
    std::wstring out;
    for (const wchar_t ch : secret) {
        static constexpr std::wstring_view kUmlauts = L"äöüÄÖÜ";
        static constexpr std::wstring_view kBases = L"aouAOU";
        if (const std::size_t at = kUmlauts.find(ch); at != std::wstring_view::npos) {
            out += kBases[at];
            out += L'e';
        } else if (ch == 0x0308 && !out.empty() && kBases.find(out.back()) != std::wstring_view::npos) {
            out += L'e';
        } else {
            out += ch;
        }
    }
    return out;
}

// A phone or fax number: digits, and only the characters phone numbers are grouped with.
bool IsPhoneNumber(std::wstring_view secret) {
    std::size_t digits = 0;
    for (const wchar_t ch : secret) {
        if (ch >= L'0' && ch <= L'9') {
            ++digits;
        } else if (std::wstring_view(L" +-/().\u00A0").find(ch) == std::wstring_view::npos) {
            return false;
        }
    }
    return digits >= 5;
}

// A phone number the secret gives, and the extension behind a word that follows it
// ("Durchwahl 301").
struct PhoneLine {
    std::wstring number, word, extension;
};

constexpr std::size_t kFewestPhoneDigits = 5;
constexpr std::size_t kMostExtensionDigits = 5;

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
bool IsPhoneCharacter(wchar_t ch) { return IsDigit(ch) || std::wstring_view(L" +-/().").find(ch) != std::wstring_view::npos; }
std::size_t DigitCount(std::wstring_view text) { return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsDigit)); }

// Whether a whole number (five digits or more) is written from `at` on.
bool WholeNumberAt(std::wstring_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsPhoneCharacter(text[end]) && (end == at || text[end] != L'+')) ++end;
    return DigitCount(text.substr(at, end - at)) >= kFewestPhoneDigits;
}

// The stretches of the text (folded, its blanks spaces and its dashes hyphens) written as phone
// numbers: digits and the characters numbers are grouped with, from a digit, "+" or "(" on to
// a digit or ")". A "+", or a "0" behind a slash or a dash between blanks, that follows a whole
// number begins another ("0821 5566 / 0171 998877"; "0821 / 5566" is one).
std::vector<std::wstring_view> PhoneStretches(std::wstring_view text) {
    std::vector<std::wstring_view> stretches;
    const auto take = [&](std::size_t begin, std::size_t end) {
        while (begin < end && !IsDigit(text[begin]) && text[begin] != L'+' && text[begin] != L'(') ++begin;
        while (end > begin && !IsDigit(text[end - 1]) && text[end - 1] != L')') --end;
        if (begin < end) stretches.push_back(text.substr(begin, end - begin));
    };
    for (std::size_t at = 0; at < text.size();) {
        if (!IsPhoneCharacter(text[at])) {
            ++at;
            continue;
        }
        std::size_t begin = at, digits = 0;   // of the stretch taken so far
        for (; at < text.size() && IsPhoneCharacter(text[at]); ++at) {
            const bool apart = at >= 3 && text[at - 1] == L' ' && (text[at - 2] == L'/' || text[at - 2] == L'-') && text[at - 3] == L' ';
            if (digits >= kFewestPhoneDigits && (text[at] == L'+' || (text[at] == L'0' && apart && WholeNumberAt(text, at)))) {
                take(begin, at);
                begin = at;
                digits = 0;
            }
            if (IsDigit(text[at])) ++digits;
        }
        take(begin, at);
    }
    return stretches;
}

// Whether a stretch of the text is written as a phone number is written, not as a name's or an
// id's number ("Müller-20481", "j.meier012345") or a time ("8.00-17.00"): five digits or more,
// from a "+", a "(" or a trunk zero that stands apart from a word, or in several groups of
// which one has three digits or more ("TEL03-1234-5678"), or in one group of six or more that
// stands apart from a word ("Fax 08215567").
bool IsWrittenAsANumber(std::wstring_view text, std::wstring_view stretch) {
    const std::size_t digits = DigitCount(stretch);
    if (digits < kFewestPhoneDigits) return false;
    const std::size_t at = static_cast<std::size_t>(stretch.data() - text.data());
    const bool apart = at == 0 || (!IsLetter(text[at - 1]) && text[at - 1] != L'_');
    if (apart && (stretch[0] == L'+' || stretch[0] == L'(' || stretch[0] == L'0')) return true;
    std::size_t groups = 0, longest = 0, group = 0;
    for (const wchar_t ch : stretch) {
        if (IsDigit(ch)) {
            groups += group == 0 ? 1 : 0;
            longest = std::max(longest, ++group);
        } else {
            group = 0;
        }
    }
    return longest >= 3 && (groups >= 2 || (apart && digits >= 6));
}

// The phone numbers a secret gives: each stretch written as a number is written, with a label
// before it and a note in brackets left aside ("Tel. +49 821 5566", "+49 821 5566-0 (Mo-Fr 8.00-17.00)"), and
// with the digits behind one word that follows it as its extension, where they are one group of
// five digits at most ("0821 5566, Durchwahl 301"; "0711 4471 Mobil 0171998877" and "0711 4471
// oder 0171 998877" are two numbers). A mail address holds none, whatever digits it has.
std::vector<PhoneLine> PhoneLinesIn(std::wstring text) {
    if (text.find(L'@') != std::wstring::npos) return {};
    // A note in brackets (one that holds a letter) is no number, unless it names the extension
    // ("(Durchwahl 301)"): a word and one group of digits.
    for (std::size_t open = text.find(L'('); open != std::wstring::npos; open = text.find(L'(', open + 1)) {
        const std::size_t close = std::min(text.find(L')', open), text.size() - 1);
        const std::wstring_view note = std::wstring_view(text).substr(open + 1, close - open - 1);
        if (std::none_of(note.begin(), note.end(), [](wchar_t ch) { return IsLetter(ch) && !IsDigit(ch); })) continue;
        const std::size_t word = note.find_first_not_of(L' ');
        std::size_t at = word;
        while (at < note.size() && IsLetter(note[at]) && !IsDigit(note[at])) ++at;
        const std::size_t group = note.find_first_not_of(L" .:", at);
        const std::size_t end = note.find_last_not_of(L' ') + 1;
        const bool extension = word != std::wstring_view::npos && at > word && group != std::wstring_view::npos &&
                               end - group <= kMostExtensionDigits && std::all_of(note.begin() + static_cast<std::ptrdiff_t>(group),
                                                                                  note.begin() + static_cast<std::ptrdiff_t>(end), IsDigit);
        if (extension) {
            text[open] = L' ';
            if (text[close] == L')') text[close] = L' ';
        } else {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(open), text.begin() + static_cast<std::ptrdiff_t>(close) + 1, L' ');
        }
    }
    const std::vector<std::wstring_view> stretches = PhoneStretches(text);
    std::vector<PhoneLine> lines;
    for (std::size_t index = 0; index < stretches.size(); ++index) {
        const std::wstring_view number = stretches[index];
        if (!IsWrittenAsANumber(text, number)) continue;
        PhoneLine line{std::wstring(number), {}, {}};
        std::size_t at = static_cast<std::size_t>(number.data() + number.size() - text.data());
        while (at < text.size() && std::wstring_view(L" ,-").find(text[at]) != std::wstring_view::npos) ++at;
        const std::size_t wordBegin = at;
        while (at < text.size() && IsLetter(text[at]) && !IsDigit(text[at])) ++at;
        if (at > wordBegin && index + 1 < stretches.size()) {
            const std::wstring_view next = stretches[index + 1];
            const std::size_t nextAt = static_cast<std::size_t>(next.data() - text.data());
            const bool between = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(nextAt),
                                             [](wchar_t ch) { return ch == L' ' || ch == L'.' || ch == L':'; });
            if (between && DigitCount(next) == next.size() && next.size() <= kMostExtensionDigits) {
                for (const wchar_t ch : text.substr(wordBegin, at - wordBegin)) {
                    if (IsLetter(ch)) line.word += ch;
                }
                line.extension = std::wstring(next);
                ++index;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A phone number that writes its extension behind a hyphen, as numbers are grouped ("0821
// 5566-301"): the number before the last hyphen, where that is a phone number itself, and the
// digits behind it.
bool SplitHyphenExtension(std::wstring_view secret, std::wstring_view& number, std::wstring& extension) {
    const std::size_t hyphen = secret.rfind(L'-');
    if (hyphen == std::wstring_view::npos || !IsPhoneNumber(secret.substr(0, hyphen))) return false;
    std::wstring digits;
    for (const wchar_t ch : secret.substr(hyphen + 1)) {
        if (ch >= L'0' && ch <= L'9') {
            digits += ch;
        } else if (!IsBlank(ch)) {
            return false;
        }
    }
    if (digits.empty()) return false;
    number = secret.substr(0, hyphen);
    extension = std::move(digits);
    return true;
}

// The ways a phone number is written by its digits: as given, and with the country code (when
// the secret names one behind "+" or "00") or the trunk zero, or both, in front of the national
// number; a number with a trunk zero and no country code also without it.
std::vector<std::wstring> PhoneDigits(std::wstring_view secret) {
    std::vector<std::wstring> groups(1);
    bool international = false;
    for (std::size_t at = 0; at < secret.size(); ++at) {
        const wchar_t ch = secret[at];
        if (ch == L'+' && groups.size() == 1 && groups[0].empty()) international = true;
        if (ch == L'(' && secret.substr(at).starts_with(L"(0)")) {
            at += 2;   // a trunk zero written in parentheses
            if (!groups.back().empty()) groups.emplace_back();
            continue;
        }
        if (ch >= L'0' && ch <= L'9') {
            groups.back() += ch;
        } else if (!groups.back().empty()) {
            groups.emplace_back();
        }
    }
    if (groups.back().empty()) groups.pop_back();
    std::wstring all;
    for (const std::wstring& group : groups) all += group;
    if (!international && groups.size() > 1 && groups[0].size() >= 3 && groups[0].size() <= 5 && groups[0].starts_with(L"00")) {
        international = true;
        groups[0] = groups[0].substr(2);
    }
    std::vector<std::wstring> forms = {all};
    if (international && groups.size() > 1 && !groups[0].empty() && groups[0].size() <= 3) {
        const std::wstring& country = groups[0];
        std::wstring national;
        for (std::size_t group = 1; group < groups.size(); ++group) national += groups[group];
        if (national.starts_with(L'0')) national.erase(0, 1);
        for (const std::wstring& prefix : {country, country + L"0", L"00" + country, L"00" + country + L"0", std::wstring(L"0")}) {
            forms.push_back(prefix + national);
        }
        // The national number alone, as a later answer may write it without either.
        if (national.size() >= 5) forms.push_back(national);
    }
    // A national number with its trunk zero is the same number without it: alone, or behind
    // any country code.
    if (forms.size() == 1 && all.size() >= 6 && all[0] == L'0' && all[1] != L'0') forms.push_back(all.substr(1));
    return forms;
}
}  // namespace

std::vector<Spelling> Spelling::FormsOf(std::wstring_view secret) {
    const Spelling given(secret);
    if (given.empty()) return {};
    std::vector<Spelling> forms;
    std::set<std::tuple<std::wstring, std::vector<std::size_t>, std::wstring>> seen;
    const auto add = [&](std::wstring letters, std::vector<std::size_t> runStarts, const std::wstring& behindAWord = {}) {
        if (letters.empty() || !seen.emplace(letters, runStarts, behindAWord).second) return;
        Spelling form = given;
        form.SetLetters(std::move(letters), std::move(runStarts));
        form.m_extension = behindAWord;
        forms.push_back(std::move(form));
    };
    add(given.m_letters, given.m_runStarts);
    // A number is read as the maskers read its characters, full-width digits as the ASCII ones,
    // and any blank (a line end, a tab, a thin space) as a space and any dash as a hyphen.
    std::wstring folded = Folded(secret);
    for (wchar_t& ch : folded) {
        if (u_charType(static_cast<UChar32>(ch)) == U_DASH_PUNCTUATION || ch == 0x2212) ch = L'-';
        if (u_isUWhiteSpace(static_cast<UChar32>(ch))) ch = L' ';
    }
    std::vector<PhoneLine> lines = PhoneLinesIn(folded);
    if (!lines.empty()) {
        const auto everyDigit = [](std::size_t size) {
            std::vector<std::size_t> runs;
            for (std::size_t at = 1; at < size; ++at) runs.push_back(at);
            return runs;
        };
        const std::size_t before = forms.size();
        for (PhoneLine& line : lines) {
            // Each form of the number, with the extension's digits behind it where the secret
            // names one ("+49 821 5566-301" and "0821 5566301" for "+49 821 5566 Durchwahl
            // 301"), and with the secret's extension word between the number and the extension
            // ("0821 5566 Durchwahl 301"): separators anywhere but inside the word.
            for (const std::wstring& digits : PhoneDigits(line.number)) {
                add(digits + line.extension, everyDigit(digits.size() + line.extension.size()));
                if (line.word.empty()) continue;
                const std::size_t wordEnd = digits.size() + line.word.size();
                std::vector<std::size_t> runs;
                for (std::size_t at = 1; at < wordEnd + line.extension.size(); ++at) {
                    if (at <= digits.size() || at >= wordEnd) runs.push_back(at);
                }
                add(digits + line.word + line.extension, std::move(runs));
            }
            // Each form of the number with the extension behind any one word ("0821 5566 ext.
            // 301", "0821 5566 App. 301"), also where the secret writes it behind a hyphen: the
            // word is no secret's and stays.
            std::wstring_view number = line.number;
            if (line.extension.empty()) SplitHyphenExtension(line.number, number, line.extension);
            if (line.extension.empty()) continue;
            for (const std::wstring& digits : PhoneDigits(number)) add(digits, everyDigit(digits.size()), line.extension);
        }
        for (std::size_t at = before; at < forms.size(); ++at) forms[at].m_phone = forms[at].m_anySeparators;
    }
    // German umlauts spelt out, and each "ae", "oe", "ue" inside a run read as its vowel alone.
    const Spelling speltOut(UmlautsSpeltOut(secret));
    std::vector<std::size_t> pairs;
    for (std::size_t at = 0; at + 1 < speltOut.m_letters.size() && pairs.size() < kMostContractions; ++at) {
        const wchar_t vowel = speltOut.m_letters[at];
        if ((vowel == L'a' || vowel == L'o' || vowel == L'u') && speltOut.m_letters[at + 1] == L'e' && !speltOut.RunBeginsAt(at + 1)) {
            pairs.push_back(at + 1);
        }
    }
    for (std::size_t choice = 0; choice < (std::size_t{1} << pairs.size()); ++choice) {
        std::wstring letters;
        std::vector<std::size_t> runStarts;
        std::size_t next = 0;
        for (std::size_t at = 0; at < speltOut.m_letters.size(); ++at) {
            const bool left = next < pairs.size() && pairs[next] == at && ((choice >> next) & 1) != 0;
            if (next < pairs.size() && pairs[next] == at) ++next;
            if (left) continue;
            if (at > 0 && speltOut.RunBeginsAt(at)) runStarts.push_back(letters.size());
            letters += speltOut.m_letters[at];
        }
        add(std::move(letters), std::move(runStarts));
    }
    // The whole name as people write it in ASCII, read as a word: its own letters count for
    // where it is looked for ("王" is "wang", a word of four letters).
    for (const std::wstring& spelling : WholeNameSpellings(secret)) {
        Spelling form(spelling);
        if (form.empty() || !seen.emplace(form.m_letters, form.m_runStarts, form.m_extension).second) continue;
        forms.push_back(std::move(form));
    }
    return forms;
}

std::vector<Spelling> SpellingsOf(const std::vector<std::wstring>& secrets) {
    std::vector<Spelling> spellings;
    std::set<std::wstring> seen;
    for (const std::wstring& secret : secrets) {
        if (!seen.insert(WholeValue(secret)).second) continue;
        for (Spelling& form : Spelling::FormsOf(secret)) spellings.push_back(std::move(form));
    }
    return spellings;
}

namespace {
// Whether the character is one a letter carries, read through (a mark over or between letters).
bool IsCarried(wchar_t ch) {
    if (ch < 0x300 || IsIgnored(ch) || !IsLetter(ch)) return false;
    std::wstring folded;
    AppendFolded(ch, folded);
    return folded.empty();
}

// The marks a masked letter carries (its vowel points, its accent written apart) go with it.
void CoverCarriedMarks(std::wstring_view text, std::vector<bool>& hit) {
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (!hit[at] && hit[at - 1] && IsCarried(text[at])) hit[at] = true;
    }
}
}  // namespace

void MarkSpellings(std::wstring_view written, const std::vector<Begins>& begins, const std::vector<Spelling>& spellings,
                   std::vector<bool>& covered, const std::function<bool(std::size_t first, std::size_t last)>& leave) {
    if (spellings.empty()) return;
    const SpellingAutomaton automaton(spellings);
    std::wstring folded;
    std::vector<std::uint32_t> place;
    folded.reserve(written.size());
    place.reserve(written.size());
    for (std::size_t at = 0; at < written.size(); ++at) {
        if (IsIgnored(written[at])) continue;
        AppendFolded(written[at], folded);
        place.resize(folded.size(), static_cast<std::uint32_t>(at));
    }
    TextLetters text(folded, written, &place, &begins);
    if (leave) text.Leave(leave);
    std::vector<int> cover(text.Letters().size() + 1, 0);
    automaton.Mark(text, cover);
    int depth = 0;
    for (std::size_t k = 0; k < text.Letters().size(); ++k) {
        depth += cover[k];
        if (depth > 0) covered[place[text.Place(k)]] = true;
    }
    CoverCarriedMarks(written, covered);
}

namespace {
struct FixedWords {
    std::shared_mutex lock;
    std::unordered_set<std::wstring> words;
};

// Never destroyed: a line may be written while the process ends.
FixedWords& TheFixedWords() {
    static auto* words = new FixedWords();
    return *words;
}
}  // namespace

bool IsFixedWord(std::wstring_view folded) {
    FixedWords& fixed = TheFixedWords();
    std::shared_lock guard(fixed.lock);
    return fixed.words.count(std::wstring(folded)) != 0;
}

}  // namespace spelling

namespace {

using namespace spelling;

constexpr std::size_t kStopHeardEvery = 1 << 16;   // characters of a text between two looks at the stop

// The set's spellings in groups whose sizes halve from the first to the last: a new secret
// makes a group of its own and merges with the groups no larger than it, so adding a secret
// costs the spellings it merges, and each spelling is merged at most log2 of the set's size
// times. A group prepares its search when a text is first masked with it, so the secrets of one
// answer, added one after the other, are prepared once.
class Group {
public:
    explicit Group(std::vector<Spelling> spellings) : m_spellings(std::move(spellings)) {}
    const std::vector<Spelling>& Spellings() const { return m_spellings; }
    std::size_t size() const { return m_spellings.size(); }
    // Built under a lock of its own rather than by std::call_once: an allocation that fails in
    // the build unwinds through the C library's once frame, whose unwinding needs the unwinder
    // loaded with memory that is not there, and the process ends by abort.
    const SpellingAutomaton& Automaton() const {
        if (const SpellingAutomaton* built = m_built.load(std::memory_order_acquire)) return *built;
        std::lock_guard guard(m_building);
        if (!m_automaton) {
            m_automaton = std::make_unique<const SpellingAutomaton>(m_spellings);
            m_built.store(m_automaton.get(), std::memory_order_release);
        }
        return *m_automaton;
    }

private:
    std::vector<Spelling> m_spellings;
    mutable std::mutex m_building;
    mutable std::atomic<const SpellingAutomaton*> m_built{nullptr};
    mutable std::unique_ptr<const SpellingAutomaton> m_automaton;
};

// Characters masked with one state of the set; a copy of the state starts again at none.
struct TextRead {
    mutable std::atomic<std::size_t> characters{0};
    TextRead() = default;
    TextRead(const TextRead&) {}
    TextRead& operator=(const TextRead&) { return *this; }
};

struct Masks {
    std::vector<std::shared_ptr<const Group>> groups;
    TextRead read;
    bool empty() const { return groups.empty(); }
    std::size_t Spellings() const {
        std::size_t count = 0;
        for (const auto& group : groups) count += group->size();
        return count;
    }
};

struct JobSet {
    std::mutex lock;
    std::vector<std::wstring> secrets;
    std::unordered_set<std::wstring> given, read;   // the secrets as given, and as read whole
    std::vector<std::wstring> shown;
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

// Whether the job's stop was raised, looked at once in so many characters of a long text.
bool StopHeard(std::size_t at) { return at % kStopHeardEvery == kStopHeardEvery - 1 && win32::StopRaised(); }

// The spellings in a text: its folded characters, without the ignored ones, each with the
// place of the text it comes from. False when the stop was heard before the end.
bool MarkFound(std::wstring_view text, const Masks& masks, std::vector<bool>& hit) {
    std::wstring folded;
    std::vector<std::uint32_t> place;
    folded.reserve(text.size() + text.size() / 8);
    place.reserve(folded.capacity());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (StopHeard(at)) return false;
        if (IsIgnored(text[at])) continue;
        AppendFolded(text[at], folded);
        place.resize(folded.size(), static_cast<std::uint32_t>(at));
    }
    const TextLetters letters(folded, text, &place);
    std::vector<int> cover(letters.Letters().size() + 1, 0);
    for (const auto& group : masks.groups) group->Automaton().Mark(letters, cover);
    int depth = 0;
    for (std::size_t k = 0; k < letters.Letters().size(); ++k) {
        depth += cover[k];
        if (depth > 0) hit[place[letters.Place(k)]] = true;
    }
    return true;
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

// The value folded without its blanks and ignored characters, as long as it can be a secret
// of one or two letters; nothing when it is longer.
constexpr std::size_t kLongestWholeValue = 64;
std::wstring ShortWholeValue(std::wstring_view value) {
    std::wstring whole;
    for (const wchar_t ch : value) {
        // A line end or tab as the log shows it (a line read back from the log) is a blank too.
        if (IsIgnored(ch) || IsBlank(ch) || ch == ShownCharacter(L'\n') || ch == ShownCharacter(L'\t')) continue;
        AppendFolded(ch, whole);
        if (whole.size() > kLongestWholeValue) return {};
    }
    return whole;
}

// Values that stand whole between quotes or between an element's tags.
void MarkWholeValues(std::wstring_view text, const Masks& masks, std::vector<bool>& hit) {
    if (std::none_of(masks.groups.begin(), masks.groups.end(), [](const auto& group) { return group->Automaton().HasWholeValues(); })) return;
    const auto check = [&](std::size_t begin, std::size_t end) {
        const std::wstring_view value = text.substr(begin, end - begin);
        const std::wstring whole = ShortWholeValue(value);
        if (whole.empty()) return;
        if (std::none_of(masks.groups.begin(), masks.groups.end(),
                         [&](const auto& group) { return group->Automaton().IsWholeValue(value, whole); })) {
            return;
        }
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
    if (!MarkFound(text, masks, hit)) {
        // The job is stopping: a long text is not read to the end but masked whole.
        hit.assign(text.size(), true);
        return hit;
    }
    MarkWholeValues(text, masks, hit);
    CoverCarriedMarks(text, hit);
    return hit;
}

}  // namespace

void AddJobSecret(std::wstring_view secret) {
    const std::size_t first = secret.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos) return;
    secret = secret.substr(first, secret.find_last_not_of(L" \t\r\n") - first + 1);
    // Told once the set holds the secret and its lock is released (the learning ends last).
    const JobSecretsLearning learning;
    JobSet& set = TheSet();
    std::wstring given(secret);
    std::wstring whole = WholeValue(secret);
    bool known = false;
    {
        std::lock_guard guard(set.lock);
        if (set.given.count(given) != 0) return;
        known = set.read.count(whole) != 0;
    }
    // Its spellings are made before the set holds it, outside the set's lock, so that no line
    // waits on them: a secret whose spellings could not all be made (out of memory) is not taken
    // as known, and learning it again makes them.
    std::vector<Spelling> spellings = known ? std::vector<Spelling>() : Spelling::FormsOf(secret);
    std::lock_guard guard(set.lock);
    if (set.given.count(given) != 0) return;
    if (set.read.count(whole) != 0) spellings.clear();
    if (!spellings.empty()) {
        auto masks = std::make_shared<Masks>(*set.masks);
        while (!masks->groups.empty() && masks->groups.back()->size() <= spellings.size()) {
            const std::vector<Spelling>& merged = masks->groups.back()->Spellings();
            spellings.insert(spellings.end(), merged.begin(), merged.end());
            masks->groups.pop_back();
        }
        masks->groups.push_back(std::make_shared<const Group>(std::move(spellings)));
        set.masks = std::move(masks);
    }
    set.secrets.push_back(given);
    set.given.insert(std::move(given));
    set.read.insert(std::move(whole));
    JobSecretsGrew();
}

void AddJobShownText(std::wstring_view text) {
    if (text.empty()) return;
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    if (std::find(set.shown.begin(), set.shown.end(), text) == set.shown.end()) set.shown.emplace_back(text);
}

void AddJobFixedText(std::wstring_view text) {
    const std::wstring folded = Folded(text);
    std::vector<std::wstring> words(1);
    for (const wchar_t ch : folded) {
        if (IsLetter(ch)) {
            words.back() += ch;
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    std::erase_if(words, [](const std::wstring& word) { return word.size() < 4; });
    FixedWords& fixed = TheFixedWords();
    {
        // The program writes its own words again and again (a method's name on each of its
        // lines): known ones cost no exclusive lock.
        std::shared_lock known(fixed.lock);
        if (std::all_of(words.begin(), words.end(), [&](const std::wstring& word) { return fixed.words.count(word) != 0; })) return;
    }
    std::unique_lock guard(fixed.lock);
    for (std::wstring& word : words) fixed.words.insert(std::move(word));
}

void ForgetJobSecrets() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    set.secrets.clear();
    set.given.clear();
    set.read.clear();
    set.shown.clear();
    set.masks = std::make_shared<const Masks>();
}

std::vector<std::wstring> JobSecrets() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    return set.secrets;
}

namespace {
// Each group is one more pass over every text. Once the set has stood still while more text was
// masked than its spellings have letters, its groups become one: that costs no more than the
// masking it saves, so a set that grows while lines are written stays cheap to grow, and a set
// that has stopped growing is searched in one pass.
void MergeWhenQuiet(const std::shared_ptr<const Masks>& masks, std::size_t characters) {
    if (masks->groups.size() < 2) return;
    const std::size_t read = masks->read.characters.fetch_add(characters) + characters;
    if (read < 16 * masks->Spellings()) return;
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    if (set.masks != masks) return;
    std::vector<Spelling> all;
    for (const auto& group : masks->groups) all.insert(all.end(), group->Spellings().begin(), group->Spellings().end());
    auto merged = std::make_shared<Masks>(*masks);
    merged->groups.assign(1, std::make_shared<const Group>(std::move(all)));
    set.masks = std::move(merged);
}
}  // namespace

std::wstring MaskJobSecrets(std::wstring_view text) {
    const std::shared_ptr<const Masks> masks = Snapshot();
    std::wstring masked(text);
    if (masks->empty()) return masked;
    MergeWhenQuiet(masks, text.size());
    const std::vector<bool> hit = Hits(text, *masks);
    for (std::size_t at = 0; at < masked.size(); ++at) {
        if (hit[at] && ShowsLetter(masked[at])) masked[at] = L'*';
    }
    return masked;
}

std::vector<std::wstring> JobShownTexts() {
    JobSet& set = TheSet();
    std::lock_guard guard(set.lock);
    return set.shown;
}

void WriteLineToStderr(std::wstring_view text) {
    const std::string bytes = win32::WideToUtf8(OneLine(MaskJobSecretsInLine(text)) + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace afx
