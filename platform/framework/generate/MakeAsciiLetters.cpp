// Writes the tables of what ICU ships for reading letters in ASCII, into the two files named on
// the command line: that of src/AsciiLetters.h, one line "{0x<letter>, "<ascii>"}," per letter or
// digit beyond ASCII, in the order of the letters; and that of src/NameSpellings.h, one line
// "{<script>, "<transliterator>"}," for each of ICU's transliterations into Latin and each script
// whose letters it reads (Russian-Latin/BGN for Cyrillic).
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <letters table file> <transliterations table file>\n", argv[0]);
        return 2;
    }
    int result = Write(argv[1]);
    if (result == 0) result = WriteWays(argv[2]);
    // ICU's caches go, so that a leak checker of a sanitized build has nothing to report.
    u_cleanup();
    return result;
}
