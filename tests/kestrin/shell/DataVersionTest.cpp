#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataJobFixture.h"
#include "kestrin/shell/DataLocation.h"

namespace {

TEST(ParseVersionNumber, ReadsGenerationAndRevisionFromTheFolderName) {
    struct Case {
        const wchar_t* name;
        int generation;
        int revision;
    };
    const Case cases[] = {
        {L"3.3.12", 33, 12}, {L"3.2", 30, 2},   {L"17", 0, 17},     {L"3.2.x", 32, 0},   {L"a.b.c", 0, 0},
        {L"10.2.5", 102, 5}, {L"3.2.7.9", 32, 9}, {L"3.2.7beta", 32, 7}, {L"", 0, 0},      {L"-3.2.1", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.name));
        int generation = -1;
        int revision = -1;
        EXPECT_EQ(ParseVersionNumber(c.name, &generation, &revision), 1);
        EXPECT_EQ(generation, c.generation);
        EXPECT_EQ(revision, c.revision);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        NextCase();
        for (const auto& folder : c.folders) std::filesystem::create_directories(m_dir / "temp" / folder);
        m_dir.write("temp/3.2.9", "a file, not a folder");
        std::filesystem::current_path(m_dir / "temp");
        theApp.m_sRuntimeVersion = CString(Wide(c.runtime));
        CString folder = L"before";
        EXPECT_EQ(theApp.SelectNewestDataDir(&folder), *c.chosen ? 1 : 0);
        EXPECT_EQ(folder, c.chosen);
    }
}

TEST_F(DataVersionTest, TheDescriptionFilesComeFromTheChosenFolder) {
    Lay(m_dir / "temp", {{"3.2.5/old.cbf", {}}, {"3.2.5/old.ccf", {}}, {"3.2.7/b.CBF", {}}, {"3.2.7/a.cbf", {}},
                         {"3.2.7/mcm.ccf", {}}, {"3.2.8/only.cbf", {}}});
    std::filesystem::current_path(m_dir / "temp");
    CString cbf;
    CString ccf;
    // 3.2.8 is the newest, but it lacks the ".ccf" file.
    EXPECT_EQ(theApp.FindDescriptionDirs(&cbf, &ccf), 0);

    std::filesystem::remove_all(m_dir / "temp" / "3.2.8");
    EXPECT_EQ(theApp.FindDescriptionDirs(&cbf, &ccf), 1);
    EXPECT_EQ(cbf, Wide(m_dir / "temp" / "3.2.7" / "a.cbf"));
    EXPECT_EQ(ccf, Wide(m_dir / "temp" / "3.2.7" / "mcm.ccf"));
}

TEST_F(DataVersionTest, ListsTheFoldersOfTheCurrentDirectoryOnly) {
    Lay(m_dir / "temp", {{"b/x", {}}, {"A/y", {}}, {"file", {}}, {"b/inner/z", {}}});
    std::filesystem::current_path(m_dir / "temp");
    CPtrArray names;
    EXPECT_EQ(ListSubdirectories(&names), 1);
    std::vector<std::wstring> listed;
    for (void* name : names) listed.push_back(static_cast<CString*>(name)->str());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"A", L"b"}));
    theApp.m_FlashData.FreeStringPtrArray(&names);
}

}  // namespace
