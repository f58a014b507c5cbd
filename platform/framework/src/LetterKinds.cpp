/*
 * Classifies wide characters for the maskers using a hard-coded ASCII fast path and ICU properties
 * above it. IsCodePoint gates every ICU call, so surrogates and values past U+10FFFF are never
 * passed on. TokenKind feeds OneToken, which decides whether two neighbouring characters belong to
 * one token. IsWrittenWithoutSpaces makes every character of the listed scripts a token of its
 * own.
 */
#include "LetterKinds.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstdint>

#include "afx/JobSecrets.h"

namespace afx::spelling {

// Widening to unsigned first means a negative wchar_t, where wchar_t is signed, becomes a huge
// value and is rejected too.
bool IsCodePoint(wchar_t ch) {
    const auto value = static_cast<std::uint32_t>(ch);
    return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// Below 0x80 only ASCII digits and letters count, so punctuation such as '_' is no letter. Above
// it, combining marks count as letters so that an accent stays inside its word.
bool IsLetter(wchar_t ch) {
    if (ch < 0x80) return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
    if (!IsCodePoint(ch)) return false;
    const auto c = static_cast<UChar32>(ch);
    if (u_isalnum(c)) return true;
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Line breaks, tabs and NEL are kept as separators, while every other C0 and C1 control is
// ignored.
bool IsIgnored(wchar_t ch) {
    if (ch == L'\t' || ch == L'\n' || ch == L'\r' || ch == L'\v' || ch == L'\f' || ch == 0x85) return false;
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return true;
    // Nothing between 0x80 and 0xAC that is not a control is ignored, so ICU is asked only from
    // U+00AD on.
    if (ch < 0xAD || !IsCodePoint(ch)) return false;
    // Format characters, and what no viewer draws either: the combining grapheme joiner,
    // variation selectors, the Hangul fillers, tags.
    const auto c = static_cast<UChar32>(ch);
    return u_charType(c) == U_FORMAT_CHAR || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

namespace {
// The script a letter is read in; a digit of any script is a digit.
constexpr int kDigit = -1, kNoLetter = -2;
// Any ICU digit maps to kDigit whatever its script, and an ICU failure falls back to Common, which
// OneToken joins to anything.
int TokenKind(wchar_t ch) {
    if (ch < 0x80) {
        if (ch >= L'0' && ch <= L'9') return kDigit;
        return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') ? int{USCRIPT_LATIN} : kNoLetter;
    }
    if (!IsLetter(ch)) return kNoLetter;
    const auto c = static_cast<UChar32>(ch);
    if (u_isdigit(c)) return kDigit;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_FAILURE(status) ? int{USCRIPT_COMMON} : int{script};
}
}  // namespace

// For example, 'a' and 'b' are both Latin, so they join. 'a' and '1' split because a digit joins
// only a digit. 'e' followed by U+0301 joins because the mark's script is Inherited.
bool OneToken(wchar_t left, wchar_t right) {
    if (IsWrittenWithoutSpaces(left) || IsWrittenWithoutSpaces(right)) return false;
    const int one = TokenKind(left), other = TokenKind(right);
    if (one == kNoLetter || other == kNoLetter) return false;
    if (one == kDigit || other == kDigit) return one == other;
    // A letter of no script of its own (a mark, a letter-like sign) joins whatever it stands by.
    const auto shared = [](int kind) { return kind == USCRIPT_COMMON || kind == USCRIPT_INHERITED; };
    return one == other || shared(one) || shared(other);
}

bool IsWrittenWithoutSpaces(wchar_t ch) {
    if (ch < 0x80 || !IsCodePoint(ch)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(ch), &status);
    if (U_FAILURE(status)) return false;
    switch (script) {
    case USCRIPT_HAN: case USCRIPT_HIRAGANA: case USCRIPT_KATAKANA: case USCRIPT_KATAKANA_OR_HIRAGANA:
    case USCRIPT_HANGUL: case USCRIPT_BOPOMOFO: case USCRIPT_YI: case USCRIPT_TANGUT: case USCRIPT_NUSHU:
    case USCRIPT_THAI: case USCRIPT_LAO: case USCRIPT_KHMER: case USCRIPT_MYANMAR: case USCRIPT_TIBETAN:
    case USCRIPT_TAI_LE: case USCRIPT_NEW_TAI_LUE: case USCRIPT_LANNA: case USCRIPT_TAI_VIET:
    case USCRIPT_BALINESE: case USCRIPT_JAVANESE: case USCRIPT_BUGINESE:
        return true;
    default:
        return false;
    }
}

}  // namespace afx::spelling
