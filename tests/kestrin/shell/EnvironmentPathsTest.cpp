/*
 * Tests the path helpers the environment uses: GetPath against a base file or folder, SettingPath
 * for setting values, and CKestrinApp's CreateDirectories and FindeDatei. Table cases write paths
 * below the workshop's root as "@/...", and Expand turns them into real paths both before the call
 * and for the expected result. Tests that touch theApp run on EnvironmentFixture, which resets it
 * around each test. FindeDatei's tests first run the environment so its log is open, except the
 * one that checks FindeDatei before any log exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "EnvironmentFixture.h"
#include "kestrin/shell/Environment.h"

namespace {

namespace fs = std::filesystem;

// Paths below the workshop's root are written "@/..." in the cases.
std::wstring Expand(const Workshop& shop, const std::wstring& text) {
    // Only a leading "@" is replaced, because rfind from position 0 tests for a prefix: with the
    // root "/tmp/ws", "@/Veld" becomes "/tmp/ws/Veld", while "./Log" and "" come back unchanged.
    return text.rfind(L"@", 0) == 0 ? Workshop::Wide(shop.root()) + text.substr(1) : text;
}

// One GetPath case: the base file or folder (empty for the current folder), the path that GetPath
// rewrites in place, the expected return value and the expected path afterwards.
struct GetPathCase {
    const char* name;
    const wchar_t* base;
    const wchar_t* path;
    int result;
    const wchar_t* expected;
    friend void PrintTo(const GetPathCase& c, std::ostream* out) { *out << c.name; }
};

class GetPathCases : public EnvironmentFixture, public ::testing::WithParamInterface<GetPathCase> {};

// In these cases the result is 1 only where the resolved path exists, and the path takes the
// spelling found on disk ("./log" becomes ".../Log"). A result of 0 can still leave the path
// rewritten below the base's folder ("@/Veld/./Fehlt"), or unchanged when the base itself is
// missing or the path is empty.
TEST_P(GetPathCases, ResolvesAgainstTheBase) {
    const GetPathCase& c = GetParam();
    CString path = Expand(m_shop, c.path);
    EXPECT_EQ(GetPath(Expand(m_shop, c.base), &path), c.result);
    EXPECT_EQ(path, Expand(m_shop, c.expected));
}

// The program folder is the current folder, as when the workshop system starts the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetPathCases,
    ::testing::Values(
        GetPathCase{"empty_path", L"@/Kestrin/Kestrin.ini", L"", 0, L""},
        GetPathCase{"dot_path_beside_the_base_file", L"@/Kestrin/Kestrin.ini", L"./../Veld/VELD.INF", 1, L"@/Veld/VELD.INF"},
        GetPathCase{"base_is_a_folder", L"@/Veld", L"./Log", 1, L"@/Veld/Log"},
        GetPathCase{"other_case_on_disk", L"@/Veld", L"./log", 1, L"@/Veld/Log"},
        GetPathCase{"missing_path_is_put_below_the_base", L"@/Veld/VELD.INF", L"./Fehlt", 0, L"@/Veld/./Fehlt"},
        GetPathCase{"missing_base", L"@/Nirgends/Kestrin.ini", L"./Log", 0, L"./Log"},
        GetPathCase{"empty_base_is_the_current_folder", L"", L"./Kestrin.mod", 1, L"@/Kestrin/Kestrin.mod"},
        GetPathCase{"absolute_path", L"@/Veld/VELD.INF", L"@/Data/CBF", 1, L"@/Data/Cbf"},
        GetPathCase{"relative_path_without_a_dot_is_put_below_the_base_too", L"@/Veld/VELD.INF", L"Log", 1,
                    L"@/Veld/Log"},
        GetPathCase{"relative_path_does_not_count_from_the_current_folder", L"@/Veld/VELD.INF", L"Kestrin.ini", 0,
                    L"@/Veld/Kestrin.ini"}),
    [](const auto& param) { return std::string(param.param.name); });

// What every reader of a path setting takes: the program's start-up, the coding library and the
// download library alike.
TEST(SettingPath, PutsRelativeValuesBelowTheFolderAndKeepsAbsoluteOnes) {
    // Backslashes become slashes, a drive letter is dropped, a leading separator makes the value
    // absolute, a trailing slash on the folder is not doubled, ".." parts stay, and an empty value
    // stays empty.
    struct Case {
        const wchar_t* folder;
        const wchar_t* value;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"/ws/Kestrin", L"..\\Data\\Driver\\*.drv", L"/ws/Kestrin/../Data/Driver/*.drv"},
        {L"/ws/Kestrin/", L"../Data/Cbf", L"/ws/Kestrin/../Data/Cbf"},
        {L"/ws/Kestrin", L"/data/Cbf", L"/data/Cbf"},
        {L"/ws/Kestrin/", L"\\data\\Gbf\\*.gbf", L"/data/Gbf/*.gbf"},
        {L"/ws/Kestrin", L"C:\\data\\Driver\\Kestrin.drv", L"/data/Driver/Kestrin.drv"},
        {L"/ws/Kestrin", L"Driver", L"/ws/Kestrin/Driver"},
        {L"/ws/Kestrin", L"", L""},
        {L"/", L"Data", L"/Data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.value));
        EXPECT_EQ(SettingPath(c.folder, c.value), CString(c.expected));
    }
}

// Each expected line of a box is checked together with the "*path" line that follows it, which
// shows the path as given before resolution.
struct CreateCase {
    const char* name;
    const wchar_t* path;
    int result;
    const wchar_t* expected;
    const char* created;   // below the root; null: nothing to look for
    const char* absent;    // below the root; null: nothing to look for
    const wchar_t* box;    // a line of the message box; null: no box
    friend void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.name; }
};

class CreateDirectoriesCases : public EnvironmentFixture, public ::testing::WithParamInterface<CreateCase> {};

// The message boxes go to stderr, so the test captures it around the call. Where no box is
// expected, no "+---" frame may appear at all.
TEST_P(CreateDirectoriesCases, CreatesEveryLevelOfTheResolvedPath) {
    const CreateCase& c = GetParam();
    const CString given = Expand(m_shop, c.path);
    CString path = given;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(theApp.CreateDirectories(&path, 0), c.result);
    m_boxes = win32::Utf8ToWide(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(path, Expand(m_shop, c.expected));
    if (c.created) {
        EXPECT_TRUE(fs::is_directory(m_shop / c.created)) << c.created;
    }
    if (c.absent) {
        EXPECT_FALSE(fs::exists(m_shop / c.absent)) << c.absent;
    }
    if (c.box) {
        EXPECT_TRUE(BoxesShow(std::wstring(c.box) + L"\n| >>> *path: " + given.str())) << m_boxes;
    } else {
        EXPECT_FALSE(BoxesShow(L"+---")) << m_boxes;
    }
}

// "." and ".." are resolved before anything is made, so a/b never exists. Levels that already
// exist are reused in their on-disk case instead of making VELD. Twelve ".." parts climb above "/"
// and give 0 with the path unchanged. A relative path is reported but still gives 1, and nothing
// is made under Kestrin.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDirectoriesCases,
    ::testing::Values(
        CreateCase{"nested", L"@/Neu/Ebene1/Ebene2", 1, L"@/Neu/Ebene1/Ebene2", "Neu/Ebene1/Ebene2", nullptr, nullptr},
        CreateCase{"dot_parts", L"@/a/./b/../c", 1, L"@/a/c", "a/c", "a/b", nullptr},
        CreateCase{"doubled_and_trailing_separators", L"@/p//q/", 1, L"@/p/q", "p/q", nullptr, nullptr},
        CreateCase{"existing_levels_in_another_case", L"@/VELD/temp/Neu", 1, L"@/Veld/Temp/Neu", "Veld/Temp/Neu",
                   "VELD", nullptr},
        CreateCase{"level_below_a_file_is_passed_over", L"@/Kestrin/Kestrin.ini/Neu", 1, L"@/Kestrin/Kestrin.ini/Neu",
                   nullptr, nullptr, nullptr},
        CreateCase{"above_the_root", L"@/../../../../../../../../../../../../x", 0,
                   L"@/../../../../../../../../../../../../x", nullptr, nullptr,
                   L"| CKestrinApp::CreateDirectories(): Der Gesamtpfad ergibt nach der Auflösung aller relativen "
                   L"Bestandteile keinen sinnvollen Pfad:"},
        CreateCase{"relative_path_is_reported_and_its_first_folder_taken_as_given", L"Neu/Unter", 1, L"Neu/Unter",
                   nullptr, "Kestrin/Neu", L"| CKestrinApp::CreateDirectories(): Aufruf mit relativem Pfad"},
        CreateCase{"the_root", L"/", 1, L"/", nullptr, nullptr, nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// The ASSERT in SetUp stops each test at once if the environment does not return 1.
class FindeDateiTest : public EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    }
};

TEST_F(FindeDateiTest, FirstMatchBecomesTheFullPath) {
    m_shop.Write("Data/Gbf/Alpha.GBF", "gbf\n");
    CString path = Wide(m_shop.dataFolder() / "gbf/*.gbf");
    EXPECT_EQ(theApp.FindeDatei(&path), 1);
    EXPECT_EQ(path, Wide(m_shop.dataFolder() / "Gbf/Alpha.GBF"));

    CString relative = L"../data/driver";
    EXPECT_EQ(theApp.FindeDatei(&relative), 1);
    EXPECT_EQ(relative, Wide(m_shop.dataFolder() / "Driver"));
}

// On failure FindeDatei returns 0, leaves the path unchanged and replaces m_sMessage outright
// ("vorher" is gone). In the log, the message's CRLFs show as pilcrows, and the line is framed by
// 101-tilde separators once WithoutTimes has stripped each line's six-digit time.
TEST_F(FindeDateiTest, MissingFileLeavesItsMessageAndAFramedLogLine) {
    for (const std::wstring& missing : {Wide(m_shop / "Data/Fehlt.cbf"), std::wstring()}) {
        CString path = missing;
        theApp.m_sMessage = L"vorher";
        EXPECT_EQ(theApp.FindeDatei(&path), 0);
        EXPECT_EQ(path, missing);
        EXPECT_EQ(theApp.m_sMessage, L"\r\nDie Datei '" + missing + L"' wurde nicht gefunden.");
    }
    const std::wstring separator = L"FindeDatei():" + std::wstring(101, L'~') + L"\r\n";
    EXPECT_TRUE(Holds(WithoutTimes(OwnLog()), separator + L"FindeDatei():\u00B6\u00B6Die Datei '" + Wide(m_shop / "Data/Fehlt.cbf") +
                                                  L"' wurde nicht gefunden.\r\n" + separator))
        << OwnLog();
}

using FindeDateiBeforeTheLog = EnvironmentFixture;

// No environment has run, so no log is open. FindeDatei still gives 0, opens no log, and returns
// to the test.
TEST_F(FindeDateiBeforeTheLog, WritesNothingAndDoesNotEndTheProgram) {
    CString path = Wide(m_shop / "fehlt.ini");
    EXPECT_EQ(theApp.FindeDatei(&path), 0);
    EXPECT_FALSE(theApp.m_LogFile.IsOpen());
}

}  // namespace
