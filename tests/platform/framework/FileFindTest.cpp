/*
 * Tests CFileFind's wildcard search over a temporary folder of five files, four at the top and one
 * in "Sub", which the fixture writes before each test. A search starts with FindFile, which only
 * sets up the search. Each FindNextFile call loads the next match, and GetFileName and the other
 * getters read that match. The tests check case-insensitive matching of names and folder parts,
 * the order of matches, reported paths and attributes, names whose bytes are not UTF-8, and
 * patterns relative to the current folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "afx/FileFind.h"
#include "afx/StdioFile.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

// FindNextFile returns FALSE when it loads the last match, and that match's data stay readable.
// Reading the name after each call therefore collects every match, the last one included. If
// FindFile finds nothing, the result is empty.
std::vector<std::wstring> namesFound(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    CFileFind finder;
    BOOL more = finder.FindFile(pattern.c_str());
    while (more) {
        more = finder.FindNextFile();
        names.push_back(finder.GetFileName().str());
    }
    return names;
}

class FileFindFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("b.ini", "abc");
        dir.write("A.INI", "");
        dir.write("c.Txt", "");
        dir.write("noext", "");
        dir.write("Sub/inner.ini", "12345");
    }
    std::wstring at(const std::wstring& pattern) const { return win32::WidePath(dir.path()) + L"/" + pattern; }

    TempDir dir;
};

TEST_F(FileFindFolder, MatchesWildcardsWithoutRegardToCaseInAFixedOrder) {
    using Names = std::vector<std::wstring>;
    struct Case {
        const wchar_t* pattern;
        Names expected;
    };
    // The expected lists show the order: "." and ".." first, then names compared without regard to
    // case, so "A.INI" comes before "b.ini" and "noext" before "Sub".
    const Case cases[] = {
        {L"*", {L".", L"..", L"A.INI", L"b.ini", L"c.Txt", L"noext", L"Sub"}},
        {L"*.ini", {L"A.INI", L"b.ini"}},
        {L"?.TXT", {L"c.Txt"}},
        {L"*.*", {L".", L"..", L"A.INI", L"b.ini", L"c.Txt", L"noext", L"Sub"}},
        {L"noext.*", {L"noext"}},
        {L"B.INI", {L"b.ini"}},            // no wildcard: that name, whatever its case
        {L"b.in", {}},                     // ... and the whole name
        {L"SUB/*.Ini", {L"inner.ini"}},    // the folder part is found without regard to case too
        {L"sub", {L"Sub"}},
        {L"missing/*", {}},
        {L"*.flw", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(namesFound(at(c.pattern)), c.expected) << c.pattern;
}

TEST_F(FileFindFolder, ReportsFullPathsAndWhatEachMatchIs) {
    CFileFind finder;
    // The pattern goes through ".." and spells the folder in other cases, yet GetRoot reports the
    // folder as it is spelt on disk, "Sub".
    ASSERT_TRUE(finder.FindFile(at(L"SUB/../sub/INNER.INI").c_str()));
    EXPECT_FALSE(finder.FindNextFile());   // the last match; its data stay valid
    const std::wstring folder = win32::WidePath(dir.path()) + L"/Sub";
    EXPECT_EQ(finder.GetRoot(), CString(folder));
    EXPECT_EQ(finder.GetFilePath(), CString(folder + L"/inner.ini"));
    EXPECT_EQ(finder.GetFileTitle(), CString(L"inner"));
    EXPECT_EQ(finder.GetLength(), 5u);
    EXPECT_FALSE(finder.IsDirectory());
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), CString(L"inner.ini"));

    ASSERT_TRUE(finder.FindFile(at(L"*").c_str()));
    // Under "*" the first match is ".", which counts as both dots and a directory.
    finder.FindNextFile();
    EXPECT_TRUE(finder.IsDots());
    EXPECT_TRUE(finder.IsDirectory());
    while (finder.FindNextFile() && finder.GetFileName() != CString(L"Sub")) {
    }
    EXPECT_TRUE(finder.IsDirectory());
    EXPECT_FALSE(finder.IsDots());

    finder.Close();
    // After Close, the getters report nothing.
    EXPECT_EQ(finder.GetFilePath(), CString());
}

// Names written by another system's code page are no UTF-8; they are found and opened all the same.
TEST_F(FileFindFolder, NamesThatAreNoUtf8AreFoundAndOpenedByTheNameFound) {
    // Both names hold bytes that are not valid UTF-8.
    dir.write("Latin/Stra\xDF" "e_\xE4.cod", "Latin-1");
    dir.write("Latin/half\xC3.cod", "cut");
    const std::vector<std::wstring> names = namesFound(at(L"Latin/*.cod"));
    ASSERT_EQ(names.size(), 2u);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(win32::WideToUtf8(name));
        // Each wide name found must map back to the same native bytes, so that the file can be
        // opened by that name.
        const std::filesystem::path native = win32::NativePath(at(L"Latin/" + name));
        EXPECT_TRUE(std::filesystem::is_regular_file(native));
        CStdioFile file;
        EXPECT_TRUE(file.Open(at(L"Latin/" + name).c_str(), CStdioFile::modeRead));
        // and the name that comes back is the one that was given
        EXPECT_EQ(win32::WidePath(native), at(L"Latin/" + name));
    }
    // The undecodable bytes stand as U+DC00 plus the byte.
    const std::wstring typed = std::wstring(L"Latin/stra") + wchar_t(0xDCDF) + L"e_" + wchar_t(0xDCE4) + L".COD";
    // The ASCII letters are typed in another case but still match, while the units standing for
    // the undecodable bytes must match exactly.
    EXPECT_EQ(namesFound(at(typed)).size(), 1u);
}

TEST_F(FileFindFolder, ARelativePatternIsTakenFromTheCurrentFolder) {
    // The current folder is process-wide, so it is restored before any ASSERT can return early and
    // leave later tests in "Sub".
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir / "Sub");
    CFileFind finder;
    const BOOL found = finder.FindFile(L"../b.INI");
    finder.FindNextFile();
    const CString path = finder.GetFilePath();
    const BOOL plain = finder.FindFile(L"inner.ini");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(path, CString(win32::WidePath(dir.path()) + L"/b.ini"));
    EXPECT_TRUE(plain);
}

TEST(FileFind, NamesThatDifferOnlyInCaseAreAllFoundInAFixedOrder) {
    TempDir dir;
    dir.write("x.ini", "");
    dir.write("X.ini", "");
    // Names that differ only in case are all returned, with the uppercase name first.
    EXPECT_EQ(namesFound(win32::WidePath(dir.path()) + L"/X.INI"), (std::vector<std::wstring>{L"X.ini", L"x.ini"}));
    // A pattern with an empty name part matches nothing.
    EXPECT_TRUE(namesFound(win32::WidePath(dir.path()) + L"/").empty());
}

}  // namespace
