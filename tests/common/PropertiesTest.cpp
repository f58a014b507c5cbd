/*
 * Tests CProperties by writing an ini text into a fresh TempDir, loading it with Load, looking
 * values up with GetValue by section and key, and releasing it with Free. The table-driven test
 * gives each row its own directory and object, so no case sees another's file. Any lookup that
 * finds nothing answers the text "ERROR". The other two tests check the path reported after a
 * case-insensitive search from the working directory, and what a missing, folder-shaped or
 * unreadable file yields.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Properties.h"
#include "TempDir.h"
#include "win32/FileName.h"

namespace {

// Load and GetFilePath deal in wide strings, so every path goes through win32::WidePath before it
// is passed or compared.
std::wstring wide(const std::filesystem::path& path) { return win32::WidePath(path); }

// Lines of one section whose text for the profile API ("key=value" lines, each with its
// zero) takes exactly the given number of characters.
std::string sectionOfChars(const std::string& name, std::size_t chars) {
    std::string text = "[" + name + "]\n";
    std::size_t used = 0;
    for (int i = 0; chars - used > 110; ++i) {
        std::string line = "k" + std::to_string(1000 + i) + "=" + std::string(94, 'v');
        used += line.size() + 1;
        text += line + "\n";
    }
    text += "last=" + std::string(chars - used - 6, 'w') + "\n";
    return text;
}

// The length of the last value that sectionOfChars writes.
std::size_t lastValueLength(std::size_t chars) {
    // This mirrors the loop of sectionOfChars step for step, so the 101 here must change with that
    // function's line length.
    std::size_t used = 0;
    while (chars - used > 110) used += 101;
    return chars - used - 6;
}

// One row of the lookup table: the file text, the section and key asked for, and the value
// expected, which is "ERROR" for every miss.
struct Case {
    const char* what;
    std::string ini;
    std::wstring section;
    std::wstring key;
    std::wstring expected;
};

TEST(Properties, LooksUpKeysTheWayTheReaderWasBuilt) {
    // LogFileFolder carries blanks around "=", a trailing blank and quotes inside its value; the
    // expected "ab" shows that blanks are trimmed and every quote is dropped, not only the outer
    // pair.
    const std::string log = "[LOG]\nLoggingByHarvelInf=1\nLogFileName=\"job 1.log\"\nLogFileFolder = \"a\"b\"\" \n";
    // Three hundred sections, S1000 to S1299. With a zero after each name, the list of names takes
    // 300 × 6 = 1800 characters.
    const std::string names300 = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) text += "[S" + std::to_string(1000 + i) + "]\nk=v\n";
        return text;
    }();
    const Case cases[] = {
        {"quotes go", log, L"LOG", L"LogFileName", L"job 1.log"},
        {"every quote goes", log, L"LOG", L"LogFileFolder", L"ab"},
        {"section names with case", log, L"log", L"LogFileName", L"ERROR"},
        {"keys with case", log, L"LOG", L"logfilename", L"ERROR"},
        {"missing key", log, L"LOG", L"Nothing", L"ERROR"},
        {"missing section", log, L"FILES", L"LogFileName", L"ERROR"},
        {"split at the first =", "[S]\na=b=c\n", L"S", L"a", L"b=c"},
        {"a line without = has the empty key", "[S]\nx=1\njust a line\n", L"S", L"", L"just a line"},
        {"blanks around key and value", "[S]\n  key  =  v v  \n", L"S", L"key", L"v v"},
        {"comments are no keys", "[S]\n; k=v\n", L"S", L"; k", L"ERROR"},
        {"a key missing in the first section is found in the second",
         "[S]\na=1\n[T]\nb=2\n[S]\nc=3\na=9\n", L"S", L"c", L"3"},
        {"the first section wins", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\na=9\n", L"S", L"a", L"1"},
        {"sections named in another case stay apart", "[Log]\nx=1\n[LOG]\ny=2\n", L"LOG", L"y", L"2"},
        {"... and keep their own keys", "[Log]\nx=1\n[LOG]\ny=2\n", L"LOG", L"x", L"ERROR"},
        {"... both ways", "[Log]\nx=1\n[LOG]\ny=2\n", L"Log", L"x", L"1"},
        {"a value ERROR", "[S]\nk=ERROR\n", L"S", L"k", L"ERROR"},
        // A section or a list of names is read whole however long: around the buffers the
        // lines were once read into, and far beyond.
        {"a section of 4093 characters", sectionOfChars("Big", 4093) + "[Small]\nk=v\n", L"Big", L"last",
         std::wstring(lastValueLength(4093), L'w')},
        {"a section of 4094 characters", sectionOfChars("Big", 4094) + "[Small]\nk=v\n", L"Big", L"last",
         std::wstring(lastValueLength(4094), L'w')},
        {"a section of 4095 characters", sectionOfChars("Big", 4095) + "[Small]\nk=v\n", L"Big", L"last",
         std::wstring(lastValueLength(4095), L'w')},
        {"... its first key", sectionOfChars("Big", 4094) + "[Small]\nk=v\n", L"Big", L"k1000",
         std::wstring(94, L'v')},
        {"a section of 5000 characters", sectionOfChars("Big", 5000) + "[Small]\nk=v\n", L"Big", L"last",
         std::wstring(lastValueLength(5000), L'w')},
        {"... and the next section loads", sectionOfChars("Big", 5000) + "[Small]\nk=v\n", L"Small", L"k", L"v"},
        {"a key after a section that fills 4095 characters", sectionOfChars("Big", 4095) + "more=1\n[Small]\nk=v\n",
         L"Big", L"more", L"1"},
        {"one value longer than every buffer", "[LOG]\nLogFileFolder=" + std::string(9000, 'f') +
         "\nLoggingByHarvelInf=1\n", L"LOG", L"LoggingByHarvelInf", L"1"},
        {"names far beyond 1024 characters: the first", names300, L"S1000", L"k", L"v"},
        {"... and the last", names300, L"S1299", L"k", L"v"},
    };
    // A fresh TempDir and CProperties per row keep each case's file and loaded state apart.
    for (const auto& c : cases) {
        TempDir dir;
        CProperties properties;
        // Load answers 1 when the file is found; the ASSERT stops the row before any lookup if it
        // is not.
        ASSERT_EQ(properties.Load(wide(dir.write("Kestrin.ini", c.ini))), 1) << c.what;
        EXPECT_EQ(properties.GetValue(c.section, c.key), CString(c.expected)) << c.what;
        // The quotes are gone from the stored value too: a second lookup gives the same.
        EXPECT_EQ(properties.GetValue(c.section, c.key), CString(c.expected)) << c.what;
        // Free releases the loaded text before the object and directory go out of scope.
        properties.Free();
    }
}

// The file is written as "Prog/Kestrin.ini" but loaded as "prog/KESTRIN.INI" relative to the temp
// directory. The reported path must be absolute and carry the case found on disk.
TEST(Properties, ReportsTheFileAsTheFileSearchFindsIt) {
    TempDir dir;
    dir.write("Prog/Kestrin.ini", "[FILES]\nDebugLevel=4\n");
    CProperties properties;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int loaded = properties.Load(L"prog/KESTRIN.INI");
    // The working directory is restored before any ASSERT, so a failing Load cannot leave the
    // process inside a directory that TempDir deletes.
    std::filesystem::current_path(previous);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(properties.GetFilePath(), CString(wide(dir / "Prog" / "Kestrin.ini")));
    EXPECT_EQ(properties.GetValue(L"FILES", L"DebugLevel"), CString(L"4"));
    EXPECT_EQ(properties.Free(), 1);
    // After Free answers 1, the same lookup that gave "4" answers "ERROR".
    EXPECT_EQ(properties.GetValue(L"FILES", L"DebugLevel"), CString(L"ERROR"));
}

// Load answers 0 only when the file is not found; a path that exists but cannot be read as a
// profile still loads as 1 and then answers "ERROR" for every key.
TEST(Properties, AMissingOrUnreadableFileAnswersError) {
    TempDir dir;
    CProperties missing;
    EXPECT_EQ(missing.Load(wide(dir / "none.ini")), 0);
    EXPECT_TRUE(missing.GetFilePath().IsEmpty());
    EXPECT_EQ(missing.GetValue(L"FILES", L"x"), CString(L"ERROR"));

    // Found by the file search, but there is nothing the profile API can read.
    std::filesystem::create_directory(dir / "folder.ini");
    CProperties folder;
    EXPECT_EQ(folder.Load(wide(dir / "folder.ini")), 1);
    EXPECT_EQ(folder.GetValue(L"FILES", L"x"), CString(L"ERROR"));

    if (::geteuid() != 0) {   // root reads whatever the mode says
        // The file holds a real value, so an "ERROR" from GetValue can only come from the mode-0
        // file not being readable.
        const auto locked = dir.write("locked.ini", "[FILES]\nx=1\n");
        ::chmod(locked.c_str(), 0);
        CProperties unreadable;
        EXPECT_EQ(unreadable.Load(wide(locked)), 1);
        EXPECT_EQ(unreadable.GetValue(L"FILES", L"x"), CString(L"ERROR"));
    }
}

}  // namespace
