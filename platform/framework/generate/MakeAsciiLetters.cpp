// Writes the table of src/AsciiLetters.h: one line "{0x<letter>, "<ascii>"}," per letter or
// digit beyond ASCII, in the order of the letters, into the file named on the command line.
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <table file>\n", argv[0]);
        return 2;
    }
    const int result = Write(argv[1]);
    // ICU's caches go, so that a leak checker of a sanitized build has nothing to report.
    u_cleanup();
    return result;
}
