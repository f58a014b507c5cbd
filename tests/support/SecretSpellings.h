#pragma once
// Answers of the back-end that carry a secret (the key, a user's name, phone or mail address)
// in its element and spell a run of it elsewhere as a token of its own in every way XML can
// spell it: in another letter case, split by comments, instructions, CDATA limits and tags, by
// character references, in attribute values, comments, instructions and beside letters or
// digits of another kind, with the secret element's text starting with characters that are no
// XML blanks. SecretIn tells whether any spelling of a secret stands in a text, read as a reader
// of the log would read it: in any letter case, as it stands or with the markup and references
// taken out.
//
// WrittenSpellings add the spellings people write: a name in ASCII letters ("Leczycka" for
// "Łęczycka"), German umlauts spelt out ("Joerg Mueller"), a phone number grouped otherwise or
// with its trunk zero, and names of one or two characters of a script written without word
// spaces amid text of that script.
//
// UnicodeSpellings spell secrets beyond the code page (Cyrillic, Greek, Polish, German with ß
// and ẞ) and within it in plain text as any writer of a log line may: in the other letter case,
// with format characters (soft hyphen, zero-width space and joiner, word joiner, direction
// marks and overrides, byte-order mark) inside their runs, inside longer words, in quotes, and
// a secret of several runs (a phone, a mail address) with other separators between its runs or
// none. UnicodeParts hold parts of such a secret that are not the whole of it ("555" of a phone),
// which the log shows as they are.
// A spelling is the whole secret: its runs of letters and digits in order, with any characters
// that are no letters or digits, or none, between two runs. UnicodeSecretIn and
// secret_spelling::Masked read a text as a person does: case folded by the C library's
// wide-character mapping under a UTF-8 locale (with ß and ẞ as "ss" and a final sigma as a
// sigma, a Latin letter with marks as its ASCII letter), format characters unseen; a German
// umlaut of a secret read as its vowel or as the vowel and "e"; a phone number by its digits,
// with its country code and trunk zero or without them; a secret of one or two letters counted
// only in a script written without word spaces.
#include <algorithm>
#include <clocale>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "win32/CodePage.h"

struct SecretSpelling {
    std::string name;
    std::string secret;   // the element's value
    std::string answer;   // the whole answer, as the back-end sends it
};

namespace secret_spelling {

inline std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The runs of letters and digits of three or more characters.
inline std::vector<std::string> Runs(const std::string& value) {
    std::vector<std::string> runs;
    std::string run;
    for (const char ch : value + " ") {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            run += ch;
        } else {
            if (run.size() >= 3) runs.push_back(run);
            run.clear();
        }
    }
    return runs;
}

// A text with its CDATA limits, references and markup taken out.
inline std::string Read(std::string text) {
    for (const std::string limit : {"<![CDATA[", "]]>"}) {
        for (std::size_t at; (at = text.find(limit)) != std::string::npos;) text.erase(at, limit.size());
    }
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '<') {
            const std::size_t end = text.find('>', at);
            if (end == std::string::npos) break;
            at = end;
        } else if (text[at] == '&' && at + 2 < text.size() && text[at + 1] == '#') {
            const std::size_t end = text.find(';', at);
            if (end == std::string::npos) {
                out += text[at];
                continue;
            }
            const bool hex = text[at + 2] == 'x';
            try {
                out += static_cast<char>(std::stoul(text.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)), nullptr, hex ? 16 : 10));
            } catch (...) {
                out += '?';
            }
            at = end;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace secret_spelling

// A character beside which `ch` begins or ends a token: a digit beside a letter, a letter beside
// a digit.
inline std::string OtherKind(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) ? "x" : "7"; }

// The spelling of the secret's runs found in the text; empty when none stands there.
inline std::string SecretIn(const std::wstring& text, const std::string& secret) {
    using namespace secret_spelling;
    const std::string utf8 = Lower(win32::WideToUtf8(text));
    const std::string read = Lower(Read(utf8));
    for (const std::string& run : Runs(secret)) {
        if (utf8.find(Lower(run)) != std::string::npos) return run + " as it stands";
        if (read.find(Lower(run)) != std::string::npos) return run + " as read";
    }
    return {};
}

struct Secret {
    std::string id;
    std::string value;
};

inline std::vector<SecretSpelling> SecretSpellings(const std::vector<Secret>& secrets = {{"key", "BFE1"},
                                                                                         {"userName", "Zwetschge"},
                                                                                         {"phone", "0711 5550"},
                                                                                         {"email", "erika.muster@harvel.example"}}) {
    using namespace secret_spelling;
    // How the secret's own element writes it (UTF-8 forms begin the answer with a mark).
    const struct {
        const char* name;
        std::string before, after;
        bool utf8 = false;
    } elements[] = {
        {"Plain", "", ""}, {"NoBreakSpace", "\xA0", ""}, {"Quote", "\"", ""}, {"ZeroWidthSpace", "\xE2\x80\x8B", "", true},
        {"Cdata", "<![CDATA[", "]]>"}, {"Comment", "<!---->", "<!---->"}, {"Blanks", "\n\t ", " \n"},
    };
    std::vector<SecretSpelling> spellings;
    for (const Secret& secret : secrets) {
        const std::string run = Runs(secret.value).at(0);
        // The run elsewhere, in every form.
        std::vector<std::pair<std::string, std::string>> forms = {
            {"Upper", "<m>" + [&] { std::string u = run; for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); return u; }() + "</m>"},
            {"Lower", "<m>" + Lower(run) + "</m>"},
            {"BesideOtherKinds", "<m>" + OtherKind(run.front()) + run + OtherKind(run.back()) + "</m>"},
            {"InAnAttribute", "<m a=\"" + run + "\"/>"},
            {"InAComment", "<!--" + run + "-->"},
            {"InAnInstruction", "<?pi " + run + "?>"},
            {"InAnInstructionTarget", "<?p-" + run + "?>"},
            {"InAStatus", "<status>1 " + run + "</status>"},
        };
        for (std::size_t at = 1; at < run.size(); ++at) {
            const std::string head = run.substr(0, at), tail = run.substr(at);
            const std::string n = std::to_string(at);
            forms.push_back({"SplitByAComment" + n, "<m>" + head + "<!---->" + tail + "</m>"});
            forms.push_back({"SplitByAnInstruction" + n, "<m>" + head + "<?x?>" + tail + "</m>"});
            forms.push_back({"SplitByCdata" + n, "<m>" + head + "<![CDATA[" + tail + "]]></m>"});
            forms.push_back({"SplitByTags" + n, "<m>" + head + "</m><m>" + tail + "</m>"});
            const auto code = static_cast<unsigned char>(run[at]);
            const std::string decimal = head + "&#" + std::to_string(code) + ";" + tail.substr(1);
            char hex[8];
            std::snprintf(hex, sizeof hex, "&#x%X;", code);
            const std::string hexed = head + hex + tail.substr(1);
            forms.push_back({"DecimalReference" + n, "<m>" + decimal + "</m>"});
            forms.push_back({"HexReferenceInAnAttribute" + n, "<m a='" + hexed + "'/>"});
        }
        for (const auto& element : elements) {
            for (const auto& [formName, form] : forms) {
                const std::string body = "<fennik><response><status>0</status>" + form +
                                         "<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"" + secret.id + "\">" +
                                         element.before + secret.value + element.after + "</data></responseData>" + form +
                                         "</response></fennik>";
                spellings.push_back({secret.id + "/" + element.name + "/" + formName, secret.value,
                                     (element.utf8 ? "\xEF\xBB\xBF" : "") + body});
            }
        }
    }
    return spellings;
}

namespace secret_spelling {

// The characters a reader of the log does not see: format characters of Unicode.
inline constexpr wchar_t kFormatChars[] = {0x00AD, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A,
                                           0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,
                                           0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};

inline bool Unseen(wchar_t ch) {
    for (const wchar_t format : kFormatChars) {
        if (ch == format) return true;
    }
    return false;
}

inline locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// A mark a script writes over, under or between its letters: accents and other combining marks,
// Hebrew and Arabic points, the Arabic tatweel, the vowel signs of Devanagari and Thai. A reader
// reads through it, and it goes with the letter it stands on.
inline bool IsMark(wchar_t ch) {
    const auto in = [ch](unsigned from, unsigned to) { return static_cast<unsigned>(ch) >= from && static_cast<unsigned>(ch) <= to; };
    return in(0x0300, 0x036F) || in(0x0591, 0x05BD) || in(0x05BF, 0x05C7) || in(0x0610, 0x061A) || in(0x0640, 0x0640) ||
           in(0x064B, 0x065F) || in(0x0670, 0x0670) || in(0x0900, 0x0903) || in(0x093A, 0x094F) || in(0x0951, 0x0957) ||
           in(0x0E31, 0x0E31) || in(0x0E34, 0x0E3A) || in(0x0E47, 0x0E4E) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF);
}

inline bool IsAlnum(wchar_t ch) { return !IsMark(ch) && iswalnum_l(static_cast<wint_t>(ch), Utf8Locale()) != 0; }

// Names as people write them in Latin letters, read as words: Greek in its modern and its
// scholarly romanization, Russian as it is usually written and letter by letter, Han in pinyin
// with or without the blanks between the syllables, Devanagari and Thai as ICU writes them.
struct WordSpelling {
    std::wstring secret, written;
};
inline const std::vector<WordSpelling>& WordSpellings() {
    static const std::vector<WordSpelling> spellings = {
        {L"Παπαδόπουλος", L"Papadopoulos"}, {L"Χατζηδάκης", L"Chatzidakis"}, {L"Χατζηδάκης", L"Chatzedakes"},
        {L"Жуков", L"Zhukov"},              {L"Жуков", L"Zukov"},            {L"王小明", L"Wang Xiaoming"},
        {L"王小明", L"WangXiaoming"},        {L"तनुजा", L"Tanuja"},               {L"วิชัย", L"Wichay"},
    };
    return spellings;
}

// One character as a person reads it, whatever its case: ß and ẞ as "ss", a final sigma as a sigma.
inline std::wstring FoldChar(wchar_t ch) {
    const wchar_t lower = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), Utf8Locale()));
    if (lower == 0x00DF || ch == 0x1E9E) return L"ss";
    // A Latin letter with marks reads as its ASCII letter.
    static const std::pair<std::wstring_view, wchar_t> kAscii[] = {
        {L"àáâãäåāăą", L'a'}, {L"çćčĉ", L'c'}, {L"ďđ", L'd'}, {L"èéêëēęě", L'e'}, {L"ìíîïī", L'i'},
        {L"łľĺ", L'l'}, {L"ñńň", L'n'}, {L"òóôõöøō", L'o'}, {L"ŕř", L'r'}, {L"śšş", L's'},
        {L"ťţ", L't'}, {L"ùúûüūů", L'u'}, {L"ýÿ", L'y'}, {L"źżž", L'z'},
    };
    for (const auto& [marked, ascii] : kAscii) {
        if (marked.find(lower) != std::wstring_view::npos) return std::wstring(1, ascii);
    }
    return std::wstring(1, lower == 0x03C2 ? wchar_t{0x03C3} : lower);
}

// Han, kana, Hangul, Thai, Lao, Khmer, Myanmar: written without spaces between words.
inline bool Unspaced(wchar_t ch) {
    const auto in = [ch](unsigned from, unsigned to) { return static_cast<unsigned>(ch) >= from && static_cast<unsigned>(ch) <= to; };
    return in(0x3040, 0x30FF) || in(0x3400, 0x9FFF) || in(0xAC00, 0xD7AF) || in(0x0E00, 0x0EFF) || in(0x1780, 0x17FF) ||
           in(0x1000, 0x109F) || in(0xFF66, 0xFF9F);
}

// A phone number: five or more digits, and nothing but the signs numbers are grouped with.
inline bool IsPhone(std::wstring_view secret) {
    std::size_t digits = 0;
    for (const wchar_t ch : secret) {
        if (ch >= L'0' && ch <= L'9') {
            ++digits;
        } else if (std::wstring_view(L" +-/().").find(ch) == std::wstring_view::npos) {
            return false;
        }
    }
    return digits >= 5;
}

inline std::wstring Fold(std::wstring_view text) {
    std::wstring folded;
    for (const wchar_t ch : text) {
        if (!Unseen(ch) && !IsMark(ch)) folded += FoldChar(ch);
    }
    return folded;
}

inline std::wstring Upper(std::wstring_view text) {
    std::wstring upper;
    for (const wchar_t ch : text) {
        upper += ch == 0x00DF ? wchar_t{0x1E9E} : static_cast<wchar_t>(towupper_l(static_cast<wint_t>(ch), Utf8Locale()));
    }
    return upper;
}

inline std::wstring LowerWide(std::wstring_view text) {
    std::wstring lower;
    for (const wchar_t ch : text) lower += static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), Utf8Locale()));
    return lower;
}

// The runs of letters and digits of a text, as they stand.
inline std::vector<std::wstring> RunsOf(std::wstring_view text) {
    std::vector<std::wstring> runs;
    std::wstring run;
    for (const wchar_t ch : std::wstring(text) + L" ") {
        if (IsAlnum(ch)) {
            run += ch;
        } else if (!Unseen(ch) && !IsMark(ch) && !run.empty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    return runs;
}

inline std::wstring Joined(const std::vector<std::wstring>& runs, std::wstring_view separator, std::size_t from = 0,
                           std::size_t count = std::wstring::npos) {
    std::wstring joined;
    for (std::size_t at = from; at < runs.size() && at - from < count; ++at) {
        if (at > from) joined += separator;
        joined += runs[at];
    }
    return joined;
}

// A digit of any script, or a letter's script as a range of letters: a token is a run of
// digits or of letters of one script; the scripts written without spaces make no tokens.
inline int TokenKind(wchar_t ch) {
    if ((ch >= L'0' && ch <= L'9') || (ch >= 0xFF10 && ch <= 0xFF19) || iswdigit_l(static_cast<wint_t>(ch), Utf8Locale())) return -1;
    if (Unspaced(ch)) return -2;
    const auto in = [ch](unsigned from, unsigned to) { return static_cast<unsigned>(ch) >= from && static_cast<unsigned>(ch) <= to; };
    if (ch < 0x250 || in(0x1E00, 0x1EFF) || in(0xFF21, 0xFF5A)) return 0;
    if (in(0x370, 0x3FF) || in(0x1F00, 0x1FFF)) return 1;
    if (in(0x400, 0x52F)) return 2;
    return 100 + static_cast<int>(static_cast<unsigned>(ch) >> 7);
}

inline bool OneToken(wchar_t left, wchar_t right) {
    return IsAlnum(left) && IsAlnum(right) && TokenKind(left) != -2 && TokenKind(left) == TokenKind(right);
}

// A spelling of a secret is the whole secret: each of its runs in order, folded, letter by
// letter, with unseen characters anywhere, and between two runs any characters that are no
// letters or digits, or none; and it is a whole token: no digit beside its first or last digit,
// no letter of its script beside its first or last letter. Of a secret of three or more letters
// and digits: the places of the text whose letters belong to one.
inline std::vector<bool> RunPlaces(std::wstring_view text, const std::vector<std::wstring>& secretRuns, bool unspaced) {
    std::vector<bool> places(text.size(), false);
    std::vector<std::wstring> runs;
    std::size_t letters = 0;
    for (const std::wstring& run : secretRuns) {
        runs.push_back(Fold(run));
        letters += run.size();
    }
    if (letters < 3 && !unspaced) return places;
    std::wstring read;
    std::vector<std::size_t> from;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (Unseen(text[at]) || IsMark(text[at])) continue;
        const std::wstring folded = FoldChar(text[at]);
        read += folded;
        from.insert(from.end(), folded.size(), at);
    }
    for (std::size_t start = 0; start < read.size(); ++start) {
        std::size_t at = start;
        bool whole = true;
        for (std::size_t run = 0; run < runs.size() && whole; ++run) {
            if (run > 0) {
                while (at < read.size() && !IsAlnum(read[at])) ++at;
            }
            whole = read.compare(at, runs[run].size(), runs[run]) == 0;
            at += runs[run].size();
        }
        if (!whole || (start > 0 && OneToken(read[start - 1], read[start])) || (at < read.size() && OneToken(read[at - 1], read[at]))) continue;
        for (std::size_t ch = start; ch < at; ++ch) {
            if (IsAlnum(read[ch])) places[from[ch]] = true;
        }
    }
    return places;
}

// The runs a secret is read by: its own; with its German umlauts spelt out; of a phone number,
// every digit a run of its own, with the country code it gives, the trunk zero, both or neither
// in front of the national number (which alone is the number too).
inline std::vector<std::vector<std::wstring>> ReadingsOf(std::wstring_view secret) {
    std::vector<std::vector<std::wstring>> readings = {RunsOf(secret)};
    std::wstring speltOut;
    for (const wchar_t ch : secret) {
        const std::wstring_view umlauts = L"äöüÄÖÜ", vowels = L"aouAOU";
        const std::size_t at = umlauts.find(ch);
        speltOut += at == std::wstring_view::npos ? std::wstring(1, ch) : std::wstring{vowels[at], L'e'};
    }
    if (speltOut != secret) readings.push_back(RunsOf(speltOut));
    for (const WordSpelling& word : WordSpellings()) {
        if (word.secret == secret) readings.push_back(RunsOf(word.written));
    }
    if (IsPhone(secret)) {
        const std::vector<std::wstring> groups = RunsOf(secret);
        std::wstring digits = Joined(groups, L"");
        std::vector<std::wstring> numbers = {digits};
        if (!secret.empty() && secret[0] == L'+' && groups.size() > 1) {
            const std::wstring national = Joined(groups, L"", 1);
            numbers = {groups[0] + national, groups[0] + L"0" + national, L"00" + groups[0] + national,
                       L"00" + groups[0] + L"0" + national, L"0" + national, national};
        } else if (digits.size() >= 6 && digits[0] == L'0' && digits[1] != L'0') {
            numbers.push_back(digits.substr(1));   // the national number without its trunk zero
        }
        for (const std::wstring& number : numbers) {
            std::vector<std::wstring> each;
            for (const wchar_t digit : number) each.emplace_back(1, digit);
            readings.push_back(each);
        }
    }
    return readings;
}

// A spelling of a secret is the whole secret: each of its runs in order, folded, letter by
// letter, with unseen characters anywhere, and between two runs any characters that are no
// letters or digits, or none. Of a secret of three or more letters and digits, or of one of a
// script written without word spaces, wherever it stands: the places of the text whose letters
// belong to one.
inline std::vector<bool> SpellingPlaces(std::wstring_view text, std::wstring_view secret) {
    const bool unspaced = std::any_of(secret.begin(), secret.end(), Unspaced);
    std::vector<bool> places(text.size(), false);
    for (const std::vector<std::wstring>& runs : ReadingsOf(secret)) {
        const std::vector<bool> found = RunPlaces(text, runs, unspaced);
        for (std::size_t at = 0; at < text.size(); ++at) places[at] = places[at] || found[at];
    }
    return places;
}

// The text as the log must show it: every letter and digit of a spelling of a secret as "*".
inline std::wstring Masked(std::wstring text, const std::vector<std::wstring>& secrets) {
    for (const std::wstring& secret : secrets) {
        const std::vector<bool> places = SpellingPlaces(text, secret);
        for (std::size_t at = 0; at < text.size(); ++at) {
            // A mark goes with the masked letter it stands on.
            if ((places[at] && IsAlnum(text[at])) || (at > 0 && text[at - 1] == L'*' && IsMark(text[at]))) text[at] = L'*';
        }
    }
    return text;
}

}  // namespace secret_spelling

// The spelling of the secret that stands in the text (from its first letter to its last,
// folded), read as a person reads it; empty when none.
inline std::wstring UnicodeSecretIn(const std::wstring& text, const std::wstring& secret) {
    using namespace secret_spelling;
    const std::vector<bool> places = SpellingPlaces(text, secret);
    std::size_t first = text.size(), last = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!places[at]) continue;
        first = std::min(first, at);
        last = at;
    }
    return first > last ? std::wstring() : Fold(std::wstring_view(text).substr(first, last - first + 1));
}

struct UnicodeSpelling {
    std::string name;
    std::wstring secret;
    std::wstring text;   // a text that spells it
};

inline const std::vector<std::wstring>& UnicodeSecrets() {
    static const std::vector<std::wstring> secrets = {L"Иванов", L"Δημήτρης", L"Michał", L"Straßer", L"Quarrington",
                                                      L"BFE1", L"+49 7031 555-0193", L"michał.straßer@zwetschgenhof.example"};
    return secrets;
}

// A character of another token than the secret's first letter or digit, and than its last: a
// digit beside a letter, a letter beside a digit.
inline std::wstring OtherKindBefore(std::wstring_view secret) {
    const auto first = std::find_if(secret.begin(), secret.end(), [](wchar_t ch) { return secret_spelling::IsAlnum(ch); });
    return first != secret.end() && secret_spelling::TokenKind(*first) == -1 ? L"x" : L"7";
}
inline std::wstring OtherKindBehind(std::wstring_view secret) {
    const auto last = std::find_if(secret.rbegin(), secret.rend(), [](wchar_t ch) { return secret_spelling::IsAlnum(ch); });
    return last != secret.rend() && secret_spelling::TokenKind(*last) == -1 ? L"y" : L"9";
}

inline std::vector<UnicodeSpelling> UnicodeSpellings(const std::vector<std::wstring>& secrets = UnicodeSecrets()) {
    using namespace secret_spelling;
    std::vector<UnicodeSpelling> spellings;
    for (const std::wstring& secret : secrets) {
        const std::string name = win32::WideToUtf8(secret) + "/";
        std::wstring upperSs = Upper(secret);
        for (std::size_t at; (at = upperSs.find(wchar_t{0x1E9E})) != std::wstring::npos;) upperSs.replace(at, 1, L"SS");
        std::vector<std::pair<std::string, std::wstring>> forms = {
            {"AsItIs", secret}, {"Upper", Upper(secret)}, {"UpperWithSs", upperSs}, {"Lower", LowerWide(secret)},
            {"BesideOtherTokens", OtherKindBefore(secret) + secret + OtherKindBehind(secret)}, {"Quoted", L"'" + Upper(secret) + L"'"},
        };
        // Other separators between its runs, or none.
        const std::vector<std::wstring> runs = RunsOf(secret);
        if (runs.size() > 1) {
            const std::pair<const char*, const wchar_t*> separators[] = {
                {"None", L""}, {"Hyphens", L"-"}, {"Blanks", L" "}, {"Slashes", L" / "}, {"Dots", L"."},
                {"Underscores", L"_"}, {"NoBreakSpaces", L"\u00A0"}, {"Signs", L" (@) "}, {"ALineEnd", L"\r\n"},
                {"AZeroWidthSpace", L"\u200B"},
            };
            for (const auto& [separatorName, separator] : separators) {
                forms.push_back({std::string("SeparatedBy") + separatorName, Joined(runs, separator)});
                forms.push_back({std::string("UpperSeparatedBy") + separatorName, L"+" + Upper(Joined(runs, separator)) + L"."});
            }
            std::wstring mixed = runs[0];
            for (std::size_t at = 1; at < runs.size(); ++at) mixed += (at % 2 ? L"" : L"-") + runs[at];
            forms.push_back({"SomeRunsWithoutSeparator", L"Tel. " + mixed});
        }
        // Every format character after each of the secret's first three letters and digits, in
        // either case.
        for (const wchar_t format : kFormatChars) {
            std::size_t letters = 0;
            for (std::size_t at = 0; at < secret.size() && letters < 3; ++at) {
                if (!IsAlnum(secret[at])) continue;
                ++letters;
                const std::string suffix = std::to_string(static_cast<unsigned>(format)) + "At" + std::to_string(letters);
                const std::wstring text = secret.substr(0, at + 1) + format + secret.substr(at + 1);
                forms.push_back({"Format" + suffix, text});
                forms.push_back({"UpperFormat" + suffix, Upper(text)});
            }
        }
        for (auto& [formName, text] : forms) spellings.push_back({name + formName, secret, text});
    }
    return spellings;
}

// The secrets as people write them, in the forms UnicodeSpellings makes and in ASCII letters,
// with umlauts spelt out, a phone number grouped by twos and with its trunk zero, a short name of
// an unspaced script amid text of its script.
inline const std::vector<std::wstring>& WrittenSecrets() {
    static const std::vector<std::wstring> secrets = {L"Jörg Müller", L"Łęczycka", L"0711 4471-60", L"+43 662 908-4417",
                                                      L"小明", L"王", L"김민", L"はな", L"Παπαδόπουλος", L"Χατζηδάκης",
                                                      L"Жуков", L"王小明", L"तनुजा", L"วิชัย", L"לֵוִי", L"محـمد"};
    return secrets;
}

inline std::vector<UnicodeSpelling> WrittenSpellings(const std::vector<std::wstring>& secrets = WrittenSecrets()) {
    using namespace secret_spelling;
    std::vector<UnicodeSpelling> spellings = UnicodeSpellings(secrets);
    for (const std::wstring& secret : secrets) {
        const std::string name = win32::WideToUtf8(secret) + "/";
        std::wstring ascii, speltOut, pairs;
        for (const wchar_t ch : secret) {
            ascii += IsAlnum(ch) ? FoldChar(ch) : std::wstring(1, ch);
            const std::wstring_view umlauts = L"äöüÄÖÜ", vowels = L"aouAOU";
            const std::size_t at = umlauts.find(ch);
            speltOut += at == std::wstring_view::npos ? std::wstring(1, ch) : std::wstring{vowels[at], L'e'};
        }
        spellings.push_back({name + "InAscii", secret, ascii});
        spellings.push_back({name + "UpperInAscii", secret, Upper(ascii)});
        if (speltOut != secret) spellings.push_back({name + "UmlautsSpeltOut", secret, L"x " + Upper(speltOut) + L"."});
        if (IsPhone(secret)) {
            const std::wstring digits = Joined(RunsOf(secret), L"");
            for (std::size_t at = 0; at < digits.size(); at += 2) pairs += (at > 0 ? L" " : L"") + digits.substr(at, 2);
            spellings.push_back({name + "GroupedByTwos", secret, L"Tel. " + pairs});
            const std::vector<std::wstring> groups = RunsOf(secret);
            if (secret[0] == L'+') {
                spellings.push_back({name + "WithTrunkZero", secret, L"+" + groups[0] + L" (0)" + Joined(groups, L" ", 1)});
                spellings.push_back({name + "TrunkZeroOnly", secret, L"0" + Joined(groups, L"-", 1)});
                spellings.push_back({name + "InternationalPrefix", secret, L"00" + groups[0] + L" " + Joined(groups, L"", 1)});
            }
        }
        if (std::any_of(secret.begin(), secret.end(), Unspaced)) {
            spellings.push_back({name + "AmidItsScript", secret, L"我叫" + secret + L"。" + secret + L"的"});
        }
        // As a word in Latin letters, and in its own script without the marks over or between
        // its letters, or with them stretched.
        for (const WordSpelling& word : WordSpellings()) {
            if (word.secret != secret) continue;
            spellings.push_back({name + "AsAWord" + win32::WideToUtf8(word.written), secret, L"Name: " + word.written + L"."});
            spellings.push_back({name + "UpperAsAWord" + win32::WideToUtf8(word.written), secret, Upper(word.written)});
        }
        std::wstring unmarked;
        for (const wchar_t ch : secret) {
            if (!IsMark(ch)) unmarked += ch;
        }
        if (unmarked != secret) spellings.push_back({name + "WithoutItsMarks", secret, L"Name: " + unmarked + L"."});
        if (secret.find(L'\u0644') == std::wstring::npos && unmarked.size() > 1 && unmarked[0] >= 0x0620 && unmarked[0] <= 0x064A) {
            spellings.push_back({name + "Stretched", secret, unmarked.substr(0, 1) + L"\u0640\u0640" + unmarked.substr(1)});
        }
    }
    return spellings;
}

// Texts that hold parts of a secret of several runs but never the whole secret: every run and
// every stretch of its runs that leaves one out, as they stand, without separators and in the
// other letter case. None of them is a spelling, so the log shows them as they are.
inline std::vector<UnicodeSpelling> UnicodeParts(const std::vector<std::wstring>& secrets = UnicodeSecrets()) {
    using namespace secret_spelling;
    std::vector<UnicodeSpelling> parts;
    for (const std::wstring& secret : secrets) {
        const std::vector<std::wstring> runs = RunsOf(secret);
        // The whole secret inside a longer token of its kind: its first letter or digit once more
        // before it, its last once more behind it, so that a digit or a letter of its script
        // stands beside each end.
        const std::wstring joined = Joined(runs, L"");
        if (!joined.empty() && std::none_of(secret.begin(), secret.end(), Unspaced)) {
            const std::string name = win32::WideToUtf8(secret) + "/InsideALongerToken";
            parts.push_back({name, secret, joined.front() + joined + joined.back()});
            parts.push_back({name + "Upper", secret, Upper(std::wstring(1, joined.front()) + secret + joined.back())});
        }
        for (std::size_t from = 0; from < runs.size(); ++from) {
            for (std::size_t count = 1; from + count <= runs.size() && count < runs.size(); ++count) {
                // The national number behind the country code is the number itself.
                if (IsPhone(secret) && secret[0] == L'+' && from == 1 && from + count == runs.size()) continue;
                const std::string name = win32::WideToUtf8(secret) + "/Runs" + std::to_string(from) + "To" +
                                         std::to_string(from + count - 1);
                parts.push_back({name, secret, Joined(runs, L" ", from, count)});
                parts.push_back({name + "Joined", secret, Upper(Joined(runs, L"", from, count))});
            }
        }
    }
    return parts;
}
