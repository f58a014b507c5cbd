/*
 * Tests how data folders named by version are parsed and chosen against the runtime's version, and
 * how the description files are then taken from the chosen folder. The chosen-folder and listing
 * calls search the current directory, so each fixture test sets the current path before calling
 * them. Results come back through out-parameters, with 1 or 0 returned for found or not found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataJobFixture.h"
#include "kestrin/shell/DataLocation.h"

namespace {

// Each name splits at dots into generation, middle part and revision. The last number is the
// revision and trailing letters are dropped, so "3.2.7beta" gives 7. Leading zeros go, a zero part
// comes back empty ("007.00.010" gives 7, "", 10), and digits too long for any integer are kept as
// written.
TEST(ParseDataVersion, ReadsGenerationAndRevisionFromTheFolderName) {
    struct Case {
        const wchar_t* name;
        DataVersion version;
    };
    const Case cases[] = {
        {L"3.3.12", {L"3", L"3", L"12"}},  {L"3.2", {L"3", L"", L"2"}},        {L"17", {L"", L"", L"17"}},
        {L"3.2.x", {L"3", L"2", L""}},     {L"a.b.c", {L"", L"", L""}},       {L"10.2.5", {L"10", L"2", L"5"}},
        {L"3.2.7.9", {L"3", L"2", L"9"}},  {L"3.2.7beta", {L"3", L"2", L"7"}}, {L"", {L"", L"", L""}},
        {L"-3.2.1", {L"", L"2", L"1"}},    {L"5.20.1", {L"5", L"20", L"1"}},  {L"007.00.010", {L"7", L"", L"10"}},
        {L"1.99999999999999999999.3", {L"1", L"99999999999999999999", L"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.name));
        const DataVersion version = ParseDataVersion(c.name);
        EXPECT_EQ(version.major, c.version.major);
        EXPECT_EQ(version.minor, c.version.minor);
        EXPECT_EQ(version.revision, c.version.revision);
    }
}

class DataVersionTest : public DataJobFixture {};

TEST_F(DataVersionTest, TheRuntimesGenerationChoosesTheHighestRevision) {
    struct Case {
        const char* runtime;
        std::vector<std::string> folders;
        const wchar_t* chosen;
    };
    const std::vector<Case> cases = {
        {"3.2.1", {"3.2.5", "3.2.7", "3.3.9", "3.1.8"}, L"3.2.7"},
        {"3.3.0", {"3.2.5", "3.2.6", "3.1.9"}, L"3.2.6"},
        {"3.3.0", {"3.1.2", "3.0.4"}, L"3.1.2"},
        {"3.3.0", {"3.3.0"}, L""},
        {"3.1.4", {"3.0.4"}, L"3.0.4"},
        {"3.0.1", {"3.1.1", "2.9.9"}, L""},
        {"3.4.0", {"3.3.5"}, L""},
        // Equal revisions: the first in the file search's order stays.
        {"3.2.0", {"3.2.7", "03.2.7"}, L"03.2.7"},
        // Versions compare as versions: 7.0 is not 5.20, 1.12 is not 2.2, 10.2 is not 3.72.
        {"5.20.1", {"5.20.7", "7.0.8", "5.2.9", "4.30.9"}, L"5.20.7"},
        {"7.0.3", {"5.20.7", "7.0.8"}, L"7.0.8"},
        {"2.2.0", {"1.12.9"}, L""},
        {"10.2.0", {"3.72.4", "10.2.3", "102.0.5"}, L"10.2.3"},
        {"3.3.0", {"2.13.5"}, L""},
        // Numbers beyond any integer compare by value.
        {"1.2.0", {"1.2.99999999999999999998", "1.2.99999999999999999999", "1.2.100"}, L"1.2.99999999999999999999"},
        {"1.99999999999999999999.0", {"1.99999999999999999998.5", "1.99999999999999999999.4"},
         L"1.99999999999999999999.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        NextCase();
        for (const auto& folder : c.folders) std::filesystem::create_directories(m_dir / "temp" / folder);
        // A plain file carrying a newer revision's name must be passed over: only folders count.
        m_dir.write("temp/3.2.9", "a file, not a folder");
        std::filesystem::current_path(m_dir / "temp");
        theApp.m_sRuntimeVersion = CString(Wide(c.runtime));
        // Starting from "before" shows that the output is overwritten even when nothing is chosen:
        // it is then emptied and the call returns 0.
        CString folder = L"before";
        EXPECT_EQ(theApp.SelectNewestDataDir(&folder), *c.chosen ? 1 : 0);
        EXPECT_EQ(folder, c.chosen);
    }
}

// The newest folder must hold both a ".cbf" and a ".ccf" file. Here 3.2.8 has no ".ccf", so the
// call returns 0 instead of falling back to 3.2.7.
TEST_F(DataVersionTest, TheDescriptionFilesComeFromTheChosenFolder) {
    Lay(m_dir / "temp", {{"3.2.5/old.cbf", {}}, {"3.2.5/old.ccf", {}}, {"3.2.7/b.CBF", {}}, {"3.2.7/a.cbf", {}},
                         {"3.2.7/mcm.ccf", {}}, {"3.2.8/only.cbf", {}}});
    std::filesystem::current_path(m_dir / "temp");
    CString cbf;
    CString ccf;
    // 3.2.8 is the newest, but it lacks the ".ccf" file.
    EXPECT_EQ(theApp.FindDescriptionDirs(&cbf, &ccf), 0);

    // With 3.2.8 gone, 3.2.7 is newest, and a.cbf is taken before b.CBF.
    std::filesystem::remove_all(m_dir / "temp" / "3.2.8");
    EXPECT_EQ(theApp.FindDescriptionDirs(&cbf, &ccf), 1);
    EXPECT_EQ(cbf, Wide(m_dir / "temp" / "3.2.7" / "a.cbf"));
    EXPECT_EQ(ccf, Wide(m_dir / "temp" / "3.2.7" / "mcm.ccf"));
}

// Of names that differ only in case the search takes one, and the coding file of the same
// name goes with it, wherever the other coding files stand in the search's order.
TEST_F(DataVersionTest, TheCodingFileOfTheChosenDescriptionsNameGoesWithIt) {
    // Two description names and two coding names differ only in case. The "A.ccf" beside them
    // shows that the coding file is matched by name, not by search order.
    Lay(m_dir / "temp", {{"3.2.7/mcm21t.cbf", {}}, {"3.2.7/MCM21T.cbf", {}}, {"3.2.7/A.ccf", {}},
                         {"3.2.7/mcm21t.ccf", {}}, {"3.2.7/MCM21T.ccf", {}}});
    std::filesystem::current_path(m_dir / "temp");
    theApp.m_sRuntimeVersion = L"3.2.1";
    CString cbf;
    CString ccf;
    EXPECT_EQ(theApp.FindDescriptionDirs(&cbf, &ccf), 1);
    EXPECT_EQ(cbf, Wide(m_dir / "temp" / "3.2.7" / "MCM21T.cbf"));
    EXPECT_EQ(ccf, Wide(m_dir / "temp" / "3.2.7" / "MCM21T.ccf"));
}

// Only the temp folder's own folders are listed, sorted without regard to case, so "A" comes
// before "b". The plain file and the nested "inner" folder are left out.
TEST_F(DataVersionTest, ListsTheFoldersOfTheCurrentDirectoryOnly) {
    Lay(m_dir / "temp", {{"b/x", {}}, {"A/y", {}}, {"file", {}}, {"b/inner/z", {}}});
    std::filesystem::current_path(m_dir / "temp");
    CPtrArray names;
    EXPECT_EQ(ListSubdirectories(&names), 1);
    std::vector<std::wstring> listed;
    // The array holds untyped pointers to heap strings. They are read here as CString and freed
    // below through FreeStringPtrArray.
    for (void* name : names) listed.push_back(static_cast<CString*>(name)->str());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"A", L"b"}));
    theApp.m_FlashData.FreeStringPtrArray(&names);
}

}  // namespace
