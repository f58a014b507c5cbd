/*
 * Tests the app's cleanup of its temporary folder and the check that decides whether a configured
 * folder may be used at all. TempFilesTest runs the environment once in SetUp and pins m_temp to
 * the path the app took. Each test then fills that folder through m_shop, calls
 * theApp.DelTempFiles or TempFolderRefusal, and checks the return code, what is left on disk, and
 * the lines added to OwnLog. The parameterized suites supply ways to swap the folder during a job,
 * and settings that must be refused before anything is deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "EnvironmentFixture.h"
#include "ScopedEnv.h"
#include "Undeletable.h"
#include "kestrin/shell/TempFolderCheck.h"

namespace {

namespace fs = std::filesystem;

// The tests write files through "Veld/Temp/Kestrin/..." and read them back through m_temp, so they
// rely on both naming the same folder under tempRoot.
class TempFilesTest : public EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        // ASSERT ends the test at once if the environment run did not return 1; m_boxes is printed
        // to show which messages appeared instead.
        ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
        m_temp = m_shop.tempRoot() / "Kestrin";
        // If the app had taken another path, every later check on m_temp would look at the wrong
        // folder.
        ASSERT_EQ(theApp.m_sTempPath, Wide(m_temp));
    }
    fs::path m_temp;
};

// Whatever an archive left, at any depth and in folders it made read-only, goes; a link goes
// as the link it is, and what it points to stays.
TEST_F(TempFilesTest, EmptiesTheFolderWholeAndFollowsNoLink) {
    m_shop.Write("Veld/Temp/Kestrin/Unzip.exe", "archive");
    m_shop.Write("Veld/Temp/Kestrin/-zuerst.txt", "sorts before the dots");
    m_shop.Write("Veld/Temp/Kestrin/5.20.99/sub/keep", "a stale data version");
    m_shop.Write("Veld/Temp/Kestrin/Daten/Inner/MCM21T.cbf", "two levels deep");
    m_shop.Write("Veld/Temp/Kestrin/Leer/x.txt", "");
    fs::path deep = m_temp / "tief";
    // Three hundred nested "d" folders add about 600 characters to the path, so the cleanup must
    // not depend on short paths or shallow nesting.
    for (int level = 0; level < 300; ++level) deep /= "d";
    fs::create_directories(deep);
    std::ofstream(deep / "last.txt") << "at the bottom";
    // Without owner write on Inner, its entries cannot be unlinked, so the folder ends empty only
    // if the cleanup deals with that permission.
    fs::permissions(m_temp / "Daten/Inner", fs::perms::owner_read | fs::perms::owner_exec);
    m_shop.Write("Outside/keep.txt", "not the job's");
    // Links are placed at the top, inside the read-only folder and as a dangling target; following
    // any of the folder links would delete Outside/keep.txt, which is checked below.
    fs::create_directory_symlink(m_shop / "Outside", m_temp / "LinkFolder");
    fs::create_symlink(m_shop / "Outside/keep.txt", m_temp / "LinkFile");
    fs::create_directory_symlink(m_shop / "Outside", m_temp / "Daten/Inner/LinkFolder");
    fs::create_symlink(m_shop / "nowhere", m_temp / "5.20.99/dangling");

    EXPECT_EQ(theApp.DelTempFiles(), 1);

    EXPECT_TRUE(fs::is_directory(m_temp));
    // The failure message is built only when the check fails, so the iterator then points at an
    // entry that was left behind.
    EXPECT_TRUE(fs::is_empty(m_temp)) << fs::directory_iterator(m_temp)->path();
    EXPECT_EQ(TempDir::read(m_shop / "Outside/keep.txt"), "not the job's");
    EXPECT_TRUE(Holds(OwnLog(), L":DelTempFiles(): -> Ok\r\n")) << OwnLog();
}

// What cannot be deleted, also deep inside, is named in the log, and the cleanup fails instead
// of reporting the folder emptied.
TEST_F(TempFilesTest, WhatCannotBeDeletedIsLoggedAndTheCleanupFails) {
    m_shop.Write("Veld/Temp/Kestrin/5.20.99/sub/keep", "held");
    m_shop.Write("Veld/Temp/Kestrin/5.20.99/sub/frei.txt", "goes");
    m_shop.Write("Veld/Temp/Kestrin/frei.txt", "goes");
    // When the file cannot be held, the test is skipped rather than reported as passing.
    const Undeletable held(m_temp / "5.20.99/sub/keep");
    if (!held.held()) GTEST_SKIP() << "only root can keep a file from being deleted here";

    // Only the log text written after this point is searched, so lines from SetUp cannot satisfy
    // the checks.
    const std::size_t before = OwnLog().size();
    EXPECT_EQ(theApp.DelTempFiles(), 0);
    // Both free files are gone although the call failed: the cleanup keeps going past the first
    // file it cannot delete.
    EXPECT_FALSE(fs::exists(m_temp / "frei.txt"));
    EXPECT_FALSE(fs::exists(m_temp / "5.20.99/sub/frei.txt"));
    EXPECT_TRUE(fs::exists(m_temp / "5.20.99/sub/keep"));
    const std::wstring log = OwnLog().substr(before);
    // The file's own line names it and carries a reason after the colon; a second line then
    // reports the folder as a whole.
    EXPECT_TRUE(Holds(log, L":DelTempFiles():Die Datei '" + Wide(m_temp / "5.20.99/sub/keep") +
                               L"' konnte nicht gelöscht werden: ")) << log;
    EXPECT_TRUE(Holds(log, L":DelTempFiles():Der temporäre Ordner '" + Wide(m_temp) +
                               L"' konnte nicht geleert werden.\r\n")) << log;
    EXPECT_FALSE(Holds(log, L"-> Ok")) << log;
}

TEST_F(TempFilesTest, FolderThatCannotBeListedIsLeftAlone) {
    // The path does not exist, so there is nothing to list; the call counts as success and adds
    // nothing to the log.
    theApp.m_sTempPath = Wide(m_temp / "Fehlt");
    const std::wstring before = OwnLog();
    EXPECT_EQ(theApp.DelTempFiles(), 1);
    EXPECT_EQ(OwnLog(), before);
}

// PrintTo lets gtest show the case name instead of raw bytes; replace swaps the folder at its path
// for a new one.
struct ReplacedCase {
    const char* name;
    void (*replace)(const fs::path& folder, const fs::path& away);
    friend void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.name; }
};

class ReplacedTempFolder : public TempFilesTest, public ::testing::WithParamInterface<ReplacedCase> {};

// The job empties only the folder it took at its start: another one put at the path while the
// job ran may be another job's, and keeps all it holds; the emptying fails.
TEST_P(ReplacedTempFolder, IsNotEmptiedByTheJob) {
    // This runs after SetUp's environment run, so the job already holds its folder; the new folder
    // at the same path then gets a file that is not the job's.
    GetParam().replace(m_temp, m_shop.tempRoot() / "weg");
    m_shop.Write("Veld/Temp/Kestrin/other.txt", "another job's");
    const std::wstring before = OwnLog();

    EXPECT_EQ(theApp.DelTempFiles(), 0);

    EXPECT_EQ(TempDir::read(m_temp / "other.txt"), "another job's");
    const std::wstring log = OwnLog().substr(before.size());
    // The refusal names the folder the app was configured with, taken from m_sTempPath.
    EXPECT_TRUE(Holds(log, L":DelTempFiles():Der temporäre Ordner '" + theApp.m_sTempPath.str() +
                               L"' kann nicht für den Auftrag gesperrt werden ("))
        << log;
    EXPECT_FALSE(Holds(log, L"-> Ok")) << log;
}

// One case deletes the folder and makes it again at the same path; the other moves it to
// tempRoot/weg, so the original still exists elsewhere while a new one takes its place.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedTempFolder,
    ::testing::Values(ReplacedCase{"removed_and_made_again",
                                   [](const fs::path& folder, const fs::path&) {
                                       fs::remove_all(folder);
                                       fs::create_directories(folder);
                                   }},
                      ReplacedCase{"renamed_away_and_another_made",
                                   [](const fs::path& folder, const fs::path& away) {
                                       fs::rename(folder, away);
                                       fs::create_directories(folder);
                                   }}),
    [](const auto& param) { return std::string(param.param.name); });

struct RefusedCase {
    const char* name;
    const wchar_t* tmpPath;    // [HARVEL] TMPPATH; null: the workshop's
    const wchar_t* tempPath;   // [FILES] TempPath
    const char* sentinel;      // below the root: a file that must stay
    const char* sharedFolder;  // below the root: made the system's temporary folder; null: none
    const char* homeFolder;    // below the root: made the home folder; null: none
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

// Derives from EnvironmentFixture rather than TempFilesTest, whose SetUp asserts a successful run
// with the default folder; here the run must fail.
class RefusedTempFolder : public EnvironmentFixture, public ::testing::WithParamInterface<RefusedCase> {};

// A folder that is not the job's own ends the job in the environment, with its message and
// "020000003" in the first report, before anything in it is deleted.
TEST_P(RefusedTempFolder, EndsTheJobAndKeepsEveryFile) {
    const RefusedCase& c = GetParam();
    if (c.tmpPath) m_shop.SetVeldSetting(L"HARVEL", L"TMPPATH", c.tmpPath);
    m_shop.SetProgramSetting(L"FILES", L"TempPath", c.tempPath);
    const fs::path sentinel = m_shop.Write(c.sentinel, "keep");
    // A file in another job's folder under Shared checks that refusing a folder never cleans
    // anything near it.
    m_shop.Write("Veld/Temp/Shared/Kestrin-Jobs/other.txt", "someone else's");
    ScopedEnv tmpdir("TMPDIR");
    // TMPDIR and HOME are set only in the cases that name a folder for them.
    if (c.sharedFolder) tmpdir.Set((m_shop / c.sharedFolder).c_str());
    ScopedEnv home("HOME");
    if (c.homeFolder) home.Set((m_shop / c.homeFolder).c_str());

    // A return of 0 ends the job; the sentinel and the program's ini must still exist afterwards.
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_EQ(TempDir::read(sentinel), "keep");
    EXPECT_TRUE(fs::exists(m_shop / "Veld/Temp/Shared/Kestrin-Jobs/other.txt"));
    EXPECT_TRUE(fs::exists(m_shop.programIni()));
    const std::wstring refused = L"Der temporäre Ordner '" + theApp.m_sTempPath.str() + L"' kann nicht verwendet werden: ";
    EXPECT_TRUE(Holds(OwnLog(), L":Environment():" + refused)) << OwnLog();
    EXPECT_TRUE(BoxesShow(refused)) << m_boxes;
    EXPECT_FALSE(Holds(OwnLog(), L"DelTempFiles(): -> Ok"));
    const auto reports = ReadReports(m_shop.programFolder() / "Outbox");
    // Exactly two reports are expected: the first carries the return code, the second marks the
    // job failed.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    EXPECT_EQ(ReportField(reports[1], "Failed"), "true");
}

// The cases cover an empty TempPath, a TempPath climbing out of the root, a root moved up to the
// workshop, a root set to the program folder, the system temporary folder, the home folder, and a
// folder that contains the home folder.
INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedTempFolder,
    ::testing::Values(
        RefusedCase{"empty_temp_path", nullptr, L"", "Veld/Temp/sentinel.txt", nullptr, nullptr},
        RefusedCase{"temp_path_out_of_the_root", nullptr, L"..\\..", "sentinel.txt", nullptr, nullptr},
        RefusedCase{"root_at_the_workshop", L"..", L"", "sentinel.txt", nullptr, nullptr},
        RefusedCase{"program_folder", L"..\\Kestrin", L"", "Kestrin/sentinel.txt", nullptr, nullptr},
        RefusedCase{"system_temp_folder", nullptr, L"Shared", "Veld/Temp/Shared/sentinel.txt", "Veld/Temp/Shared",
                    nullptr},
        RefusedCase{"home_folder", nullptr, L"Heim", "Veld/Temp/Heim/sentinel.txt", nullptr, "Veld/Temp/Heim"},
        RefusedCase{"above_the_home_folder", nullptr, L"Heim", "Veld/Temp/Heim/sentinel.txt", nullptr,
                    "Veld/Temp/Heim/user"}),
    [](const auto& param) { return std::string(param.param.name); });

// The folders every system shares are refused without any deletion being tried on them.
TEST_F(TempFilesTest, SharedSystemFoldersAreNeverTheJobsOwn) {
    CKestrinApp& app = theApp;
    // Both an empty root and "/" are tried, and with each the trailing slash, "..", relative and
    // empty spellings must be recognized as shared folders.
    for (const CString& root : {CString(), CString(L"/")}) {
        app.m_sTempRoot = root;
        for (const wchar_t* shared : {L"/", L"/tmp", L"/tmp/", L"/tmp/../tmp", L"/var/tmp", L"/var", L"", L"tmp", L"."}) {
            app.m_sTempPath = shared;
            // TempFolderRefusal is called directly, so no cleanup runs; a value in the result
            // means the folder was refused.
            EXPECT_TRUE(TempFolderRefusal(app).has_value()) << "root '" << root.str() << "', folder '" << shared << "'";
        }
    }
}

TEST_F(TempFilesTest, OwnFolderIsAcceptedAndALinkToTheProgramFolderIsNot) {
    CKestrinApp& app = theApp;
    // The default folder set up by SetUp is accepted; a link inside the temp root that points at
    // the program folder is refused, so the check looks at where the link leads.
    EXPECT_FALSE(TempFolderRefusal(app).has_value());
    fs::create_directory_symlink(m_shop.programFolder(), m_shop.tempRoot() / "Verweis");
    app.m_sTempPath = Wide(m_shop.tempRoot() / "Verweis");
    EXPECT_TRUE(TempFolderRefusal(app).has_value());
    EXPECT_TRUE(fs::exists(m_shop.programIni()));
}

}  // namespace
