// Writes the tables of what ICU ships for reading letters in ASCII, into the three files named on
// the command line: that of src/AsciiLetters.h, one line "{0x<letter>, "<ascii>"}," per letter or
// digit beyond ASCII, in the order of the letters; that of src/NameSpellings.h, one line
// "{<script>, "<transliterator>"}," for each of ICU's transliterations into Latin and each script
// whose letters it reads (Russian-Latin/BGN for Cyrillic); and that of src/NarrowedRules.h, the
// rules of the transliterations into Latin too large to compile in a job, line by line.
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "afx/JobSecrets.h"
#include "../src/LetterKinds.h"

namespace {
// The transliteration in small ASCII letters and digits; empty where it gives anything beyond
// ASCII or no letter at all.
std::string InAscii(icu::Transliterator& transliterator, UChar32 letter) {
    icu::UnicodeString text(letter);
    transliterator.transliterate(text);
    std::string ascii;
    for (int32_t at = 0; at < text.length(); ++at) {
        const char16_t unit = text.charAt(at);
        if (unit >= 0x80) return {};
        const auto one = static_cast<wchar_t>(unit);
        if (!afx::spelling::IsLetter(one)) continue;
        ascii += static_cast<char>(one >= L'A' && one <= L'Z' ? one - L'A' + L'a' : one);
    }
    return ascii;
}

// Whether the transliterator's id names a transliteration into Latin from a script or a
// language, not from Latin itself or from everything (Any-Latin is used for every name).
bool IntoLatin(const std::string& id) {
    const std::size_t dash = id.find('-');
    if (dash == std::string::npos) return false;
    const std::string source = id.substr(0, dash);
    const std::string target = id.substr(dash + 1, id.find('/') == std::string::npos ? std::string::npos : id.find('/') - dash - 1);
    return target == "Latin" && source != "Any" && source != "Latin" && source != "ASCII";
}

int WriteWays(const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    unsigned long ways = 0;
    const int32_t count = icu::Transliterator::countAvailableIDs();
    std::set<std::string> ids;
    for (int32_t at = 0; at < count; ++at) {
        std::string id;
        icu::Transliterator::getAvailableID(at).toUTF8String(id);
        if (IntoLatin(id)) ids.insert(id);
    }
    for (const std::string& id : ids) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !made) continue;
        icu::UnicodeSet source;
        made->getSourceSet(source);
        std::set<int> scripts;
        for (int32_t range = 0; range < source.getRangeCount(); ++range) {
            for (UChar32 c = source.getRangeStart(range); c <= source.getRangeEnd(range); ++c) {
                if (!u_isalpha(c)) continue;
                UErrorCode scriptStatus = U_ZERO_ERROR;
                const UScriptCode script = uscript_getScript(c, &scriptStatus);
                if (U_SUCCESS(scriptStatus) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED && script != USCRIPT_LATIN) {
                    scripts.insert(script);
                }
            }
        }
        for (const int script : scripts) {
            std::fprintf(out, "{%d, \"%s\"},\n", script, id.c_str());
            ++ways;
        }
    }
    if (std::fclose(out) != 0 || ways == 0) {
        std::fprintf(stderr, "%s: %s\n", path, ways == 0 ? "ICU ships no transliteration into Latin" : "not written");
        return 1;
    }
    return 0;
}

// A script's transliteration into Latin whose rules are longer than this (written out, in
// characters) takes a job more to compile than the rest of its work: Han-Latin, some 350,000
// characters for 40,000 letters, 130 ms, where the next longest takes a few milliseconds.
constexpr int32_t kLongestRulesCompiled = 100000;

// Splits a line that writes each letter of a set alike and has no context ("[\u5F20\u7AE0] >
// zh\u0101ng;", "\u957F > ch\u00E1ng;") into its letters and the rest (" > zh\u0101ng;").
bool SplitTableLine(const std::string& line, std::string& letters, std::string& rest) {
    const std::size_t arrow = line.find(" > ");
    if (arrow == std::string::npos || line.find(';') != line.size() - 1) return false;
    letters = line.substr(0, arrow);
    rest = line.substr(arrow);
    if (letters.front() == '[') {
        return letters.find_first_of("{}:$") == std::string::npos && letters.find('[', 1) == std::string::npos &&
               letters.find(']') == letters.size() - 1;
    }
    if (letters.size() < 6) return false;
    const auto hex = [&letters](std::size_t digits) {
        return letters.size() == 2 + digits && letters[0] == '\\' &&
               std::all_of(letters.begin() + 2, letters.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    };
    return (letters[1] == 'u' && hex(4)) || (letters[1] == 'U' && hex(8));
}

std::string RulesOf(const std::string& id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made) return {};
    icu::UnicodeString rules;
    // Written in ASCII, every other character as its \u escape.
    made->toRules(rules, true);
    std::string text;
    rules.toUTF8String(text);
    return text;
}

// Writes the rules of each script's own transliteration into Latin (the one Any-Latin takes)
// whose rules are too long, and of each transliteration into Latin that calls one of those, as
// the table of src/NarrowedRules.cpp: the lines of each, in order, in kLines; a line that writes
// each letter of a set of letters alike, without context ("[\u5F20\u7AE0] > zh\u0101ng;"),
// as its letters' ranges in kLetters and the rest of the line, every other line as it stands
// (a line of context, a call of another transliteration "::Han-Spacedhan();").
int WriteTables(const char* path) {
    std::set<std::string> ids;
    const int32_t count = icu::Transliterator::countAvailableIDs();
    for (int32_t at = 0; at < count; ++at) {
        std::string id;
        icu::Transliterator::getAvailableID(at).toUTF8String(id);
        if (IntoLatin(id)) ids.insert(id);
    }
    std::vector<std::string> narrowed;
    for (const std::string& id : ids) {
        if (id.find('/') == std::string::npos && RulesOf(id).size() > static_cast<std::size_t>(kLongestRulesCompiled)) narrowed.push_back(id);
    }
    std::vector<std::pair<std::string, bool>> tables;
    for (const std::string& id : narrowed) tables.emplace_back(id, true);
    for (const std::string& id : ids) {
        if (std::find(narrowed.begin(), narrowed.end(), id) != narrowed.end()) continue;
        const std::string rules = RulesOf(id);
        for (const std::string& called : narrowed) {
            if (rules.find("::" + called + "();") != std::string::npos || rules.find("::" + called + ";") != std::string::npos) {
                tables.emplace_back(id, false);
                break;
            }
        }
    }
    std::string letters;
    std::string lines;
    std::string list;
    // Every character a line writes or names that a line of a table reads, as the lines' own steps
    // may meet it after an earlier step wrote it (Han-Latin/Names marks a name's start with U+FDD1
    // and takes the mark away later).
    std::set<UChar32> named;
    icu::UnicodeSet tabled;
    const auto name = [&named](const std::string& line) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line).unescape();
        for (int32_t at = 0; at < text.length(); at += U16_LENGTH(text.char32At(at))) named.insert(text.char32At(at));
    };
    std::size_t letterCount = 0;
    std::size_t lineCount = 0;
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    for (const auto& [id, own] : tables) {
        const std::string rules = RulesOf(id);
        const std::size_t first = lineCount;
        for (std::size_t begin = 0; begin < rules.size();) {
            std::size_t end = rules.find('\n', begin);
            if (end == std::string::npos) end = rules.size();
            const std::string line = rules.substr(begin, end - begin);
            begin = end + 1;
            if (line.empty()) continue;
            std::string written;
            std::string rest;
            icu::UnicodeSet set;
            if (SplitTableLine(line, written, rest)) {
                UErrorCode status = U_ZERO_ERROR;
                set.applyPattern(icu::UnicodeString::fromUTF8(written.front() == '[' ? written : "[" + written + "]"), status);
                if (U_FAILURE(status) || set.hasStrings()) set.clear();
            }
            if (set.isEmpty()) {
                lines += "{" + quoted(line) + ", 0, 0},\n";
                name(line);
            } else {
                name(rest);
                tabled.addAll(set);
                lines += "{" + quoted(rest) + ", " + std::to_string(letterCount) + ", " + std::to_string(set.getRangeCount()) + "},\n";
                for (int32_t range = 0; range < set.getRangeCount(); ++range) {
                    letters += std::to_string(set.getRangeStart(range)) + ", " + std::to_string(set.getRangeEnd(range)) + ",\n";
                    letterCount += 2;
                }
            }
            ++lineCount;
        }
        list += "{" + quoted(id) + ", " + (own ? "true" : "false") + ", " + std::to_string(first) + ", " + std::to_string(lineCount - first) + "},\n";
    }
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    std::string written;
    // Only those a table line reads matter.
    for (const UChar32 c : named) {
        if (tabled.contains(c)) written += std::to_string(c) + ", ";
    }
    std::fprintf(out,
                 "constexpr char32_t kLetters[] = {\n%s0};\nconstexpr Line kLines[] = {\n%s{nullptr, 0, 0}};\n"
                 "constexpr Table kTables[] = {\n%s{nullptr, false, 0, 0}};\nconstexpr char32_t kNamed[] = {\n%s};\n",
                 letters.c_str(), lines.c_str(), list.c_str(), written.c_str());
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: not written\n", path);
        return 1;
    }
    return 0;
}

int Write(const char* path) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transliterator) {
        std::fprintf(stderr, "ICU has no transliteration Any-Latin; Latin-ASCII: %s\n", u_errorName(status));
        return 1;
    }
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    unsigned long letters = 0;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        const auto ch = static_cast<wchar_t>(c);
        if (!afx::spelling::IsCodePoint(ch) || !u_isalnum(c) || afx::spelling::IsWrittenWithoutSpaces(ch)) continue;
        const std::string ascii = InAscii(*transliterator, c);
        if (ascii.empty()) continue;
        std::fprintf(out, "{0x%X, \"%s\"},\n", static_cast<unsigned>(c), ascii.c_str());
        ++letters;
    }
    if (std::fclose(out) != 0 || letters == 0) {
        std::fprintf(stderr, "%s: %s\n", path, letters == 0 ? "no letter has an ASCII spelling" : "not written");
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <letters table file> <transliterations table file> <narrowed rules file>\n", argv[0]);
        return 2;
    }
    int result = Write(argv[1]);
    if (result == 0) result = WriteWays(argv[2]);
    if (result == 0) result = WriteTables(argv[3]);
    // ICU's caches go, so that a leak checker of a sanitized build has nothing to report.
    u_cleanup();
    return result;
}
