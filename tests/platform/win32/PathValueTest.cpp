#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

struct PathCase {
    const wchar_t* value;
    const wchar_t* native;
    bool relative;
};

class PathValue : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathValue, BecomesNativeAndKeepsWhetherItIsRelative) {
    const PathCase& c = GetParam();
    EXPECT_EQ(win32::NormalizePathValue(c.value), c.native);
    EXPECT_EQ(win32::IsRelativePath(c.value), c.relative) << "as written";
    EXPECT_EQ(win32::IsRelativePath(win32::NormalizePathValue(c.value)), c.relative) << "in native form";
}

INSTANTIATE_TEST_SUITE_P(
    Values, PathValue,
    ::testing::Values(PathCase{L"", L"", true}, PathCase{L"..\\Data\\Cbf", L"../Data/Cbf", true},
                      PathCase{L".\\Log\\", L"./Log/", true}, PathCase{L"Temp", L"Temp", true},
                      PathCase{L"C:\\Programme\\Kestrin", L"/Programme/Kestrin", false},
                      PathCase{L"d:Kestrin", L"/Kestrin", false}, PathCase{L"C:", L"/", false},
                      PathCase{L"\\\\server\\share", L"//server/share", false},
                      PathCase{L"/opt/kestrin/Log", L"/opt/kestrin/Log", false}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// A folder whose name holds a Latin-1 byte is found by every spelling of it that a text can
// carry: the name as listed, the name handed through the code page (as the runtime gets it),
// and either in another case.
TEST(NameOnDisk, ALatinOneByteInAFolderNameIsFoundByItsCodePageSpelling) {
    const TempDir dir;
    const std::filesystem::path file = dir.write("Halle\xE4/Pr\xC3\xBC" "fstand.txt", "x");
    const std::wstring root = win32::WidePath(dir.path());
    const std::wstring listed = win32::WidePath(file);
    for (const std::wstring& spelling :
         {listed, win32::AnsiToWide(win32::WideToAnsi(listed)), root + L"/HALLE\u00C4/pr\u00FCfstand.txt"}) {
        SCOPED_TRACE(win32::WideToUtf8(spelling));
        EXPECT_EQ(win32::ResolveNoCase(win32::NativePath(spelling)), file);
    }
    EXPECT_TRUE(win32::MatchesWildcard(win32::WidePath(file.parent_path().filename()), L"HALLE\u00E4*"));
}

// Links on the way spelt in other letters than their targets on disk: a folder link inside the
// path, a file link at its end, one behind the other, are followed where the system would
// follow them; a loop of links ends, resolving nothing.
TEST(NameOnDisk, LinksOnTheWayAreFollowedToTargetsSpeltInOtherLetters) {
    namespace fs = std::filesystem;
    const TempDir dir;
    const fs::path file = dir.write("Station/Logs/Kestrin.log", "x");
    fs::create_directory_symlink("STATION/logs", dir.path() / "LogLink");
    fs::create_directory_symlink("loglink", dir.path() / "Second");
    fs::create_symlink("../STATION/LOGS/kestrin.LOG", dir.path() / "Station" / "FileLink.log");
    fs::create_symlink("Loop/x", dir.path() / "Loop");
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"LogLink/Kestrin.log", true},   {"loglink/KESTRIN.log", true},  {"Second/Kestrin.log", true},
        {"station/FileLink.log", true},  {"LogLink/../FileLink.log", true}, {"LogLink/missing.log", false},
        {"Loop/Kestrin.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path followed = win32::FollowLinksNoCase(dir.path() / c.path);
        std::error_code ec;
        EXPECT_EQ(fs::equivalent(followed, file, ec), c.found) << followed;
    }
}

}  // namespace

namespace {

// Names on disk of every kind a workshop can hold: each byte alone, each character of two UTF-8
// bytes, characters beyond the code page, the escape's own character and text that looks like
// an escape, and byte strings of a fixed pseudo-random sweep.
std::vector<std::string> NamesOnDisk() {
    std::vector<std::string> names;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/') names.push_back(std::string(1, static_cast<char>(byte)));
    }
    for (wchar_t ch = 0x80; ch < 0x800; ++ch) names.push_back(win32::WideToUtf8(std::wstring(1, ch)));
    for (const char* name : {"\xE2\x82\xAC", "\xCE\xA9", "\xE4\xB8\xAD", "?", "?0000FC", "?00DCFC", "a?b", "\xF0\x9F\x98\x80",
                             "M\xC3\xBCller", "M\xFCller", "?ZZZZZZ", "??0000413"}) {
        names.push_back(name);
    }
    std::uint32_t seed = 47;
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        const int length = 1 + static_cast<int>(seed % 7);
        for (int j = 0; j < length; ++j) {
            seed = seed * 1103515245u + 12345u;
            char c = static_cast<char>((seed >> 16) & 0xFF);
            if (c == '\0' || c == '/') c = '?';
            name += c;
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace

// A path handed to the runtime as code-page text names the same entry on disk when the runtime
// turns it back, and two names never give one text.
TEST(RuntimePathText, EveryNameOnDiskComesBackAndNoTwoMeet) {
    std::map<std::string, std::string> nameOfText;
    for (const std::string& name : NamesOnDisk()) {
        const std::string path = "/w/" + name + "/Cbf/" + name;
        const std::string text = win32::WidePathToAnsi(win32::NativeNameToWide(path));
        EXPECT_EQ(win32::WideToNativeName(win32::AnsiPathToWide(text)), path) << text;
        const auto [at, fresh] = nameOfText.emplace(text, path);
        EXPECT_TRUE(fresh || at->second == path) << "'" << at->second << "' and '" << path << "' give '" << text << "'";
    }
}

// A path of the code page's own characters reads as any other text of the runtime; only what
// the code page cannot hold is written another way.
TEST(RuntimePathText, ThePlainCodePageTextStaysAsItIs) {
    struct Case {
        std::wstring path;
        std::string text;
    };
    const Case cases[] = {
        {L"/Werkstatt/Müller/Daten/MCM21T.cbf", "/Werkstatt/M\xFCller/Daten/MCM21T.cbf"},
        {L"/Kosten €/a", "/Kosten \x80/a"},
        {std::wstring(L"/x") + wchar_t(0xDCFC) + L"/a", "/x?00DCFC/a"},
        {L"/Ωmega", "/?0003A9mega"},
        {L"/was?", "/was?00003F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::WidePathToAnsi(c.path), c.text);
        EXPECT_EQ(win32::AnsiPathToWide(c.text), c.path);
    }
}
