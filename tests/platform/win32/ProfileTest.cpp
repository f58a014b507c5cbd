#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/LastError.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"
#include "win32/CodePage.h"

namespace {

std::wstring wide(const std::filesystem::path& path) { return win32::WidePath(path); }

std::wstring readString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, const std::wstring& file,
                        DWORD size = 256) {
    std::vector<wchar_t> buffer(size, L'#');
    const DWORD length = GetPrivateProfileString(section, key, fallback, buffer.data(), size, file.c_str());
    return std::wstring(buffer.data(), length);
}

// The zero-separated items of a list buffer.
std::vector<std::wstring> items(const std::vector<wchar_t>& buffer, DWORD length) {
    std::vector<std::wstring> out;
    for (const wchar_t* at = buffer.data(); at < buffer.data() + length && *at; at += out.back().size() + 1) {
        out.emplace_back(at);
    }
    return out;
}

std::vector<std::wstring> sectionAt(const wchar_t* section, DWORD occurrence, const std::wstring& file) {
    std::vector<wchar_t> buffer(1024);
    const DWORD length = win32::GetPrivateProfileSectionAt(section, occurrence, buffer.data(), 1024, file.c_str());
    return items(buffer, length);
}

// Windows-1252 bytes, "\r\n" and "\n" lines mixed, two sections named Setting apart.
const std::string kIni =
    "; head comment\r\n"
    "stray=before any section\r\n"
    "[Setting]\r\n"
    "  PathToVeldHarvelInf = C:\\Veld  \r\n"
    "Quoted = \"a b\"\n"
    "Single='x'\n"
    "Eq=a=b=c\r\n"
    "; Hidden=1\r\n"
    "JustALine\r\n"
    "Empty=\r\n"
    "\r\n"
    "[FILES]\n"
    "DebugLevel=2\n"
    "Word=x7\n"
    "[ setting ]\r\n"
    "Second=found in second\r\n"
    "PathToVeldHarvelInf=shadowed\r\n"
    "[\xDCmlaut]\r\n"
    "Gr\xF6\xDF" "e=gro\xDF\r\n";

class ProfileFile : public ::testing::Test {
protected:
    TempDir dir;
    std::wstring file = wide(dir.write("Kestrin.ini", kIni));
};

TEST_F(ProfileFile, LookupsFollowTheRulesOfTheProfileApi) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Setting", L"PathToVeldHarvelInf", L"C:\\Veld"},   // trimmed, first section wins
        {L"SETTING", L"pathtoveldharvelinf", L"C:\\Veld"},   // names without regard to case
        {L"Setting", L"Quoted", L"a b"},                      // surrounding quotes go
        {L"Setting", L"Single", L"x"},
        {L"Setting", L"Eq", L"a=b=c"},                        // split at the first "="
        {L"Setting", L"Second", L"found in second"},          // missing in the first, found in the second
        {L"Setting", L"JustALine", L""},                      // a line without "=" is a key without value
        {L"Setting", L"Empty", L""},
        {L"Setting", L"; Hidden", L"dflt"},                   // comment lines are not keys
        {L"Setting", L"stray", L"dflt"},                      // lines before the first section belong nowhere
        {L"Setting", L"Missing", L"dflt"},
        {L"Nowhere", L"DebugLevel", L"dflt"},
        {L"files", L"DEBUGLEVEL", L"2"},
        {L"\u00fcmlaut", L"GR\u00d6\u00dfE", L"gro\u00df"},   // Windows-1252 letters fold too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readString(c.section, c.key, L"dflt", file), c.expected) << "[" << c.section << "] " << c.key;
    }
}

TEST_F(ProfileFile, ListsSectionsInFileOrderAndEachSectionByPosition) {
    std::vector<wchar_t> buffer(256);
    DWORD length = GetPrivateProfileSectionNames(buffer.data(), 256, file.c_str());
    EXPECT_EQ(items(buffer, length), (std::vector<std::wstring>{L"Setting", L"FILES", L"setting", L"\u00dcmlaut"}));

    EXPECT_EQ(sectionAt(L"SETTING", 0, file),
              (std::vector<std::wstring>{L"PathToVeldHarvelInf=C:\\Veld", L"Quoted=\"a b\"", L"Single='x'", L"Eq=a=b=c",
                                         L"JustALine", L"Empty="}));
    EXPECT_EQ(sectionAt(L"Setting", 1, file),
              (std::vector<std::wstring>{L"Second=found in second", L"PathToVeldHarvelInf=shadowed"}));
    EXPECT_TRUE(sectionAt(L"Setting", 2, file).empty());

    length = GetPrivateProfileSection(L"Setting", buffer.data(), 256, file.c_str());
    EXPECT_EQ(items(buffer, length).size(), 6u);

    EXPECT_EQ(GetPrivateProfileInt(L"FILES", L"DebugLevel", 7, file.c_str()), 2u);
    EXPECT_EQ(GetPrivateProfileInt(L"FILES", L"Word", 7, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileInt(L"FILES", L"Missing", 7, file.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileInt(L"Setting", L"Empty", 7, file.c_str()), 7u);
}

TEST(Profile, BuffersAreCutWithTheDocumentedResults) {
    TempDir dir;
    const std::wstring file = wide(dir.write("cut.ini", "[ab]\nv=0123456789\n[cd]\nk=1\nl=2\n"));

    EXPECT_EQ(readString(L"ab", L"v", L"", file, 11), L"0123456789");
    std::vector<wchar_t> buffer(16, L'#');
    EXPECT_EQ(GetPrivateProfileString(L"ab", L"v", L"", buffer.data(), 5, file.c_str()), 4u);   // size - 1
    EXPECT_EQ(std::wstring(buffer.data()), L"0123");
    EXPECT_EQ(GetPrivateProfileString(L"ab", L"none", L"long default", buffer.data(), 5, file.c_str()), 4u);
    EXPECT_EQ(GetPrivateProfileString(L"ab", L"v", L"", buffer.data(), 0, file.c_str()), 0u);

    // Names "ab" and "cd" need 2+1+2+1 characters and the closing zero.
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer.data(), 7, file.c_str()), 6u);
    std::fill(buffer.begin(), buffer.end(), L'#');
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer.data(), 6, file.c_str()), 4u);   // size - 2
    EXPECT_EQ(std::wstring(buffer.data(), 6), std::wstring(L"ab\0c\0\0", 6));

    EXPECT_EQ(GetPrivateProfileSection(L"cd", buffer.data(), 9, file.c_str()), 8u);
    EXPECT_EQ(GetPrivateProfileSection(L"cd", buffer.data(), 8, file.c_str()), 6u);   // size - 2
    EXPECT_EQ(std::wstring(buffer.data(), 8), std::wstring(L"k=1\0l=\0\0", 8));
    EXPECT_EQ(GetPrivateProfileSection(L"cd", buffer.data(), 2, file.c_str()), 0u);
}

// Items that fill a list buffer to its last character, with more to come: the list is cut
// inside the buffer, never written past it.
TEST(Profile, AListThatFillsTheBufferExactlyIsCutInsideIt) {
    TempDir dir;
    // In a buffer of 10, "abcd" and "efg" take 5 + 4 characters: all but the closing zero.
    const std::wstring file =
        wide(dir.write("full.ini", "[abcd]\n[efg]\n[ijklmnop]\n[S]\nabc=\nd=f\nxyz=1\n[T]\nabcd=1\nefg=2\nxyz=3\n"));
    struct Case {
        const char* what;
        std::function<DWORD(LPWSTR, DWORD)> list;
        std::wstring kept;
    };
    const Case cases[] = {
        {"section names",
         [&](LPWSTR buffer, DWORD size) { return GetPrivateProfileSectionNames(buffer, size, file.c_str()); },
         std::wstring(L"abcd\0efg\0\0", 10)},
        {"lines of a section",
         [&](LPWSTR buffer, DWORD size) { return GetPrivateProfileSection(L"S", buffer, size, file.c_str()); },
         std::wstring(L"abc=\0d=f\0\0", 10)},
        {"keys of a section",
         [&](LPWSTR buffer, DWORD size) { return GetPrivateProfileString(L"T", nullptr, L"", buffer, size, file.c_str()); },
         std::wstring(L"abcd\0efg\0\0", 10)},
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> buffer(16, L'#');
        EXPECT_EQ(c.list(buffer.data(), 10), 8u) << c.what;   // size - 2: it did not fit
        EXPECT_EQ(std::wstring(buffer.data(), 10), c.kept) << c.what;
        EXPECT_EQ(std::wstring(buffer.data() + 10, 6), L"######") << c.what << ": written past the buffer";
    }
}

TEST(Profile, AMissingOrUnreadableFileGivesTheDefault) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.ini");
    for (const auto& path : {dir / "missing.ini", dir / "folder.ini", dir / "no" / "such" / "x.ini"}) {
        EXPECT_EQ(readString(L"a", L"b", L"dflt  ", wide(path)), L"dflt") << path;   // trailing blanks cut
        std::vector<wchar_t> buffer(8, L'#');
        EXPECT_EQ(GetPrivateProfileSectionNames(buffer.data(), 8, wide(path).c_str()), 0u);
        EXPECT_EQ(buffer[0], L'\0');
        EXPECT_EQ(buffer[1], L'\0');
    }
    EXPECT_EQ(readString(L"a", L"b", nullptr, wide(dir / "missing.ini")), L"");
}

TEST(Profile, ReadsFilesWithAByteOrderMarkAndFindsNamesWithoutRegardToCase) {
    TempDir dir;
    dir.write("utf8.ini", "\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC \xC3\xBC\n");
    dir.write("utf16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0", 22));
    EXPECT_EQ(readString(L"S", L"k", L"", wide(dir / "utf8.ini")), L"\u20ac \u00fc");
    EXPECT_EQ(readString(L"S", L"k", L"", wide(dir / "utf16.ini")), L"\u20ac");
    EXPECT_EQ(readString(L"S", L"k", L"", wide(dir / "UTF8.INI")), L"\u20ac \u00fc");
}

TEST(Profile, ReadsAFileAgainWhenItsContentChanged) {
    TempDir dir;
    const std::wstring file = wide(dir / "a.ini");
    dir.write("a.ini", "[S]\nLevel=1\n");
    ASSERT_EQ(readString(L"S", L"Level", L"", file), L"1");
    // Same size, written at once: the time stamp alone would not tell the difference.
    dir.write("a.ini", "[S]\nLevel=2\n");
    EXPECT_EQ(readString(L"S", L"Level", L"", file), L"2");
}

class ProfileWrite : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir.write("Kestrin.mod", "; head comment\n[A]\nx=1\n\n[B]\n  y = 2 \n");
    std::wstring file = wide(path);

    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(ProfileWrite, KeepsOtherLinesAndWritesWindowsLineEnds) {
    EXPECT_TRUE(WritePrivateProfileString(L"A", L"z", L"3", file.c_str()));        // new key at the end of its section
    EXPECT_TRUE(WritePrivateProfileString(L"b", L"Y", L"5", file.c_str()));        // replaced, found without regard to case
    EXPECT_TRUE(WritePrivateProfileString(L"C", L"k", L"v w", file.c_str()));      // new section at the end
    EXPECT_EQ(TempDir::read(path), "; head comment\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\nY=5\r\n[C]\r\nk=v w\r\n");
    EXPECT_EQ(readString(L"c", L"K", L"", file), L"v w");

    EXPECT_TRUE(WritePrivateProfileString(L"A", L"x", nullptr, file.c_str()));     // deletes the key
    EXPECT_TRUE(WritePrivateProfileString(L"B", nullptr, nullptr, file.c_str()));  // deletes the section
    EXPECT_EQ(TempDir::read(path), "; head comment\r\n[A]\r\nz=3\r\n\r\n[C]\r\nk=v w\r\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Kestrin.mod"});           // no temporary file left
}

TEST_F(ProfileWrite, ChangesTheFirstOfTwoSectionsOfOneNameAndCreatesMissingFiles) {
    dir.write("dup.ini", "[S]\na=1\n[T]\n[S]\nb=2\n");
    const std::wstring dup = wide(dir / "dup.ini");
    EXPECT_TRUE(WritePrivateProfileString(L"S", L"b", L"3", dup.c_str()));    // the key lives in the second
    EXPECT_TRUE(WritePrivateProfileString(L"S", L"c", L"4", dup.c_str()));    // a new key goes to the first
    EXPECT_EQ(TempDir::read(dir / "dup.ini"), "[S]\r\na=1\r\nc=4\r\n[T]\r\n[S]\r\nb=3\r\n");

    const std::wstring fresh = wide(dir / "new.ini");
    EXPECT_TRUE(WritePrivateProfileString(L"ECU", L"key", L"service", fresh.c_str()));
    EXPECT_EQ(TempDir::read(dir / "new.ini"), "[ECU]\r\nkey=service\r\n");
    EXPECT_FALSE(WritePrivateProfileString(L"ECU", L"key", L"v", wide(dir / "no" / "x.ini").c_str()));
}

// Refused with a cause that says so: a caller that reports the last error never reports the
// success that an earlier call left there.
TEST_F(ProfileWrite, RefusesLineBreaksThatWouldAddLinesToTheFile) {
    const std::string before = TempDir::read(path);
    const struct {
        LPCWSTR section;
        LPCWSTR key;
        LPCWSTR value;
        LPCWSTR file;
    } refused[] = {
        {L"A", L"x", L"1\r\n[Setting]\r\nDebugLevel=4", file.c_str()},
        {L"A", L"x", L"1\r", file.c_str()},
        {L"A\n", L"x", L"1", file.c_str()},
        {L"A", L"x\ny", L"1", file.c_str()},
        {L"A", L"x", L"1", L""},
        {nullptr, L"x", L"1", file.c_str()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.value ? std::wstring(c.value) : L"(null)"));
        win32::SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, c.file));
        EXPECT_EQ(win32::GetLastError(), static_cast<DWORD>(EINVAL));
    }
    EXPECT_EQ(TempDir::read(path), before);
}

// A write that the file does not take fails with its cause as the last error and leaves the
// file as it was: a read-only file (also for an administrator), a folder in its place.
TEST_F(ProfileWrite, RefusesWhatCannotBeWrittenWithItsCause) {
    struct Case {
        const char* name;
        std::function<void()> lay;
        DWORD error;
    };
    const Case cases[] = {
        {"read-only",
         [this] { std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read); },
         EACCES},
        {"a folder", [this] { std::filesystem::remove(path); std::filesystem::create_directories(path / "x"); }, EISDIR},
        {"in a missing folder", [this] { file = wide(dir / "no" / "Kestrin.mod"); }, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.lay();
        const std::string before = std::filesystem::is_regular_file(path) ? TempDir::read(path) : std::string();
        win32::SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString(L"MCM21T", L"50", L"FN_Post", file.c_str()));
        EXPECT_EQ(win32::GetLastError(), c.error);
        if (!before.empty()) {
            EXPECT_EQ(TempDir::read(path), before);
        }
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"Kestrin.mod"}) << "no temporary file left";
    }
}

TEST_F(ProfileWrite, KeepsTheEncodingOfTheFile) {
    dir.write("u16.ini", std::string("\xFF\xFE[\0S\0]\0\n\0", 10));
    const std::wstring u16 = wide(dir / "u16.ini");
    EXPECT_TRUE(WritePrivateProfileString(L"S", L"k", L"\u20ac", u16.c_str()));
    EXPECT_EQ(TempDir::read(dir / "u16.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0", 22));
    EXPECT_EQ(readString(L"S", L"k", L"", u16), L"\u20ac");

    EXPECT_TRUE(WritePrivateProfileString(L"A", L"x", L"gr\u00fc\u00df", file.c_str()));
    EXPECT_NE(TempDir::read(path).find("x=gr\xFC\xDF\r\n"), std::string::npos);   // Windows-1252
}

}  // namespace

namespace {

// The value reader that grows: every value comes out whole at the lengths around the buffers
// the settings were once read into (79/80, 255/256, 259/260, 1023/1024) and the reader's own
// doublings, in Windows-1252 as in UTF-8, and a missing key gives the default whole as well.
TEST(ProfileValue, EveryValueIsReadWholeAtTheLengthsAroundTheOldBuffers) {
    TempDir dir;
    std::vector<std::size_t> lengths = {0, 1};
    for (const std::size_t buffer : {80u, 256u, 260u, 512u, 1024u, 2048u, 4096u}) {
        for (const std::size_t around : {buffer - 2, buffer - 1, buffer, buffer + 1}) lengths.push_back(around);
    }
    for (const std::size_t length : lengths) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (utf8 ? " UTF-8" : " Windows-1252"));
            std::wstring value;
            for (std::size_t at = 0; at < length; ++at) value += at % 7 == 3 ? L'\u00E4' : static_cast<wchar_t>(L'a' + at % 26);
            const std::string lines = "[FILES]\nLong=" + (utf8 ? win32::WideToUtf8(value) : win32::WideToAnsi(value)) + "\nAfter=1\n";
            const std::string name = "values-" + std::to_string(length) + (utf8 ? "-utf8" : "") + ".ini";
            const std::wstring file = wide(dir.write(name, utf8 ? "\xEF\xBB\xBF" + lines : lines));
            EXPECT_EQ(win32::GetPrivateProfileValue(L"FILES", L"Long", L"", file.c_str()), value);
            EXPECT_EQ(win32::GetPrivateProfileValue(L"FILES", L"After", L"", file.c_str()), L"1");
            EXPECT_EQ(win32::GetPrivateProfileValue(L"FILES", L"Missing", value.c_str(), file.c_str()), value);
        }
    }
}

}  // namespace
