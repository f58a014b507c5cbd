#include <gtest/gtest.h>

#include "win32/CodePage.h"

using namespace win32;

TEST(CodePage, UmlautsAndEuroRoundTripThroughWindows1252) {
    const std::wstring text = L"Grüße ÄÖÜ äöü ß € – “x”";
    const std::string ansi = WideToAnsi(text);
    EXPECT_EQ(static_cast<unsigned char>(ansi[2]), 0xFC);   // ü
    EXPECT_EQ(static_cast<unsigned char>(ansi[3]), 0xDF);   // ß
    EXPECT_NE(ansi.find('\x80'), std::string::npos);        // €
    EXPECT_EQ(AnsiToWide(ansi), text);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(WideToAnsi(L"a\u0416b\U0001F600c"), "a?b?c");
}

TEST(CodePage, EveryAnsiByteMapsAndReturns) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
}

TEST(CodePage, Utf16leEncodesSurrogatePairsAndRoundTrips) {
    const std::wstring text = L"Aü\U0001F600";
    const std::string bytes = WideToUtf16le(text);
    EXPECT_EQ(bytes, std::string("A\0\xFC\0\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(Utf16leToWide(bytes), text);
}

TEST(CodePage, Utf16leReadsAnUnpairedSurrogateAsReplacement) {
    EXPECT_EQ(Utf16leToWide(std::string("\x00\xD8" "A\0", 4)), L"\uFFFDA");
}

TEST(CodePage, Utf8RoundTripAndMalformedInput) {
    const std::wstring text = L"Grüße € \U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\uFFFD");
    EXPECT_EQ(Utf8ToWide("\xC0\xAF" "b"), L"\uFFFD\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xFF"), L"\uFFFD");
}

TEST(CodePage, FileSystemNamesComeBackByteForByte) {
    const std::string names[] = {
        "plain.cod", "Gr\xC3\xBC\xC3\x9F" "e", "Stra\xDF" "e",   // UTF-8, then Latin-1
        "cut\xC3", "\xC0\xAF", "\xED\xB2\x80",                    // short, overlong, an encoded U+DC80
        "\x80\xFF\xFE", std::string("nul\0in", 6),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WideToNativeName(NativeNameToWide(name)), name);
    }
    EXPECT_EQ(NativeNameToWide("Stra\xDF" "e"), std::wstring(L"Stra") + wchar_t(0xDCDF) + L"e");
    EXPECT_EQ(NativeNameToWide("Gr\xC3\xBC\xC3\x9F" "e"), L"Grüße");
    // Texts that never came from a name keep the ordinary rules.
    EXPECT_EQ(WideToNativeName(std::wstring(1, wchar_t(0xD800)) + L"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf8ToWide("Stra\xDF" "e"), L"Stra\uFFFDe");
}

TEST(CodePage, CaseMappingCoversTheLettersOfTheCodePage) {
    EXPECT_EQ(LowerChar(L'Ä'), L'ä');
    EXPECT_EQ(UpperChar(L'ö'), L'Ö');
    EXPECT_EQ(UpperChar(L'ß'), L'ß');
    EXPECT_EQ(LowerChar(L'×'), L'×');
    EXPECT_EQ(LowerChar(L'Z'), L'z');
}

// A byte of a file name that is no UTF-8 is, in every text outside the file system, the
// code page's character of that byte: the runtime gets the byte back, and the log and the
// reports show the character.
TEST(CodePage, ANamesByteThatIsNoUtf8ReadsAsItsCodePageCharacterInTexts) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string name = std::string("Halle") + static_cast<char>(byte);
        const std::wstring wide = NativeNameToWide(name);
        const std::wstring shown = AnsiToWide(name);
        EXPECT_EQ(WideToAnsi(wide), name);
        EXPECT_EQ(WideToUtf8(wide), WideToUtf8(shown));
        EXPECT_EQ(WideToUtf16le(wide), WideToUtf16le(shown));
        EXPECT_EQ(WideToNativeName(wide), name);
    }
}
