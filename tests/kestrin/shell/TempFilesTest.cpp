#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "EnvironmentFixture.h"
#include "ScopedEnv.h"
#include "kestrin/shell/TempFiles.h"

namespace {

namespace fs = std::filesystem;

class TempFilesTest : public EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
        m_temp = m_shop.tempRoot() / "Kestrin";
        ASSERT_EQ(theApp.m_sTempPath, Wide(m_temp));
    }
    fs::path m_temp;
};

TEST_F(TempFilesTest, DeletesFilesOnTheTwoLevelsItReachesAndFollowsNoLink) {
    m_shop.Write("Veld/Temp/Kestrin/Unzip.exe", "archive");
    m_shop.Write("Veld/Temp/Kestrin/-zuerst.txt", "sorts before the dots");
    m_shop.Write("Veld/Temp/Kestrin/Daten/WDB.pro", "unpacked");
    m_shop.Write("Veld/Temp/Kestrin/Daten/Inner/MCM21T.cbf", "one level too deep");
    m_shop.Write("Veld/Temp/Kestrin/Leer/x.txt", "");
    m_shop.Write("Outside/keep.txt", "not the job's");
    fs::create_directory_symlink(m_shop / "Outside", m_temp / "LinkFolder");
    fs::create_symlink(m_shop / "Outside/keep.txt", m_temp / "LinkFile");
    fs::create_directory_symlink(m_shop / "Outside", m_temp / "Daten/LinkFolder");

    EXPECT_EQ(theApp.DelTempFiles(), 1);

    for (const char* gone : {"Unzip.exe", "-zuerst.txt", "Daten/WDB.pro", "Leer", "LinkFolder", "LinkFile",
                             "Daten/LinkFolder"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_temp / gone))) << gone;
    }
    // The folder inside a folder stays, and so does the folder that holds it.
    EXPECT_TRUE(fs::exists(m_temp / "Daten/Inner/MCM21T.cbf"));
    EXPECT_TRUE(fs::is_directory(m_temp / "Daten"));
    EXPECT_EQ(TempDir::read(m_shop / "Outside/keep.txt"), "not the job's");
    EXPECT_TRUE(Holds(OwnLog(), L":DelTempFiles(): -> Ok\r\n")) << OwnLog();
}

// Keeps a file from being deleted for the life of the object: the folder made read-only for an
// ordinary user, the file made immutable for root, whom no permission stops.
class Undeletable {
public:
    explicit Undeletable(fs::path file) : m_file(std::move(file)) {
        if (::geteuid() != 0) {
            fs::permissions(m_file.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
            m_held = true;
            return;
        }
        m_held = SetImmutable(true);
    }
    ~Undeletable() {
        if (!m_held) return;
        if (::geteuid() != 0) {
            fs::permissions(m_file.parent_path(), fs::perms::owner_write, fs::perm_options::add);
        } else {
            SetImmutable(false);
        }
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool held() const { return m_held; }

private:
    bool SetImmutable(bool on) const {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    fs::path m_file;
    bool m_held = false;
};

TEST_F(TempFilesTest, EachFileThatCannotBeDeletedIsLoggedAndTheFolderIsNotReportedOk) {
    m_shop.Write("Veld/Temp/Kestrin/Unzip.exe", "archive");
    m_shop.Write("Veld/Temp/Kestrin/frei.txt", "goes");
    const Undeletable held(m_temp / "Unzip.exe");
    if (!held.held()) GTEST_SKIP() << "this file system cannot keep a file from root";

    const std::size_t before = OwnLog().size();
    EXPECT_EQ(theApp.DelTempFiles(), 1);
    EXPECT_FALSE(fs::exists(m_temp / "frei.txt"));
    EXPECT_TRUE(fs::exists(m_temp / "Unzip.exe"));
    const std::wstring log = OwnLog().substr(before);
    EXPECT_TRUE(Holds(log, L":DelTempFiles():Die Datei '" + Wide(m_temp / "Unzip.exe") +
                               L"' konnte nicht gelöscht werden: ")) << log;
    EXPECT_FALSE(Holds(log, L":DelTempFiles(): -> Ok\r\n")) << log;
}

TEST_F(TempFilesTest, FolderThatCannotBeListedIsLeftAlone) {
    theApp.m_sTempPath = Wide(m_temp / "Fehlt");
    const std::wstring before = OwnLog();
    EXPECT_EQ(theApp.DelTempFiles(), 1);
    EXPECT_EQ(OwnLog(), before);
}

struct RefusedCase {
    const char* name;
    const wchar_t* tmpPath;    // [HARVEL] TMPPATH; null: the workshop's
    const wchar_t* tempPath;   // [FILES] TempPath
    const char* sentinel;      // below the root: a file that must stay
    const char* sharedFolder;  // below the root: made the system's temporary folder; null: none
    const char* homeFolder;    // below the root: made the home folder; null: none
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedTempFolder : public EnvironmentFixture, public ::testing::WithParamInterface<RefusedCase> {};

// The environment empties the temporary folder itself: a folder that is not the job's own
// keeps every file, and the log says why.
TEST_P(RefusedTempFolder, KeepsEveryFileAndSaysWhy) {
    const RefusedCase& c = GetParam();
    if (c.tmpPath) m_shop.SetVeldSetting(L"HARVEL", L"TMPPATH", c.tmpPath);
    m_shop.SetProgramSetting(L"FILES", L"TempPath", c.tempPath);
    const fs::path sentinel = m_shop.Write(c.sentinel, "keep");
    m_shop.Write("Veld/Temp/Shared/Kestrin-Jobs/other.txt", "someone else's");
    ScopedEnv tmpdir("TMPDIR");
    if (c.sharedFolder) tmpdir.Set((m_shop / c.sharedFolder).c_str());
    ScopedEnv home("HOME");
    if (c.homeFolder) home.Set((m_shop / c.homeFolder).c_str());

    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    EXPECT_EQ(TempDir::read(sentinel), "keep");
    EXPECT_TRUE(fs::exists(m_shop / "Veld/Temp/Shared/Kestrin-Jobs/other.txt"));
    EXPECT_TRUE(fs::exists(m_shop.programIni()));
    EXPECT_TRUE(Holds(OwnLog(), L":DelTempFiles():Der temporäre Ordner '" + theApp.m_sTempPath.str() +
                                    L"' ist nicht der eigene des Auftrags")) << OwnLog();
    EXPECT_FALSE(Holds(OwnLog(), L"DelTempFiles(): -> Ok"));
}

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
    for (const CString& root : {CString(), CString(L"/")}) {
        app.m_sTempRoot = root;
        for (const wchar_t* shared : {L"/", L"/tmp", L"/tmp/", L"/tmp/../tmp", L"/var/tmp", L"/var", L"", L"tmp", L"."}) {
            app.m_sTempPath = shared;
            EXPECT_TRUE(TempFolderRefusal(app).has_value()) << "root '" << root.str() << "', folder '" << shared << "'";
        }
    }
}

TEST_F(TempFilesTest, OwnFolderIsAcceptedAndALinkToTheProgramFolderIsNot) {
    CKestrinApp& app = theApp;
    EXPECT_FALSE(TempFolderRefusal(app).has_value());
    fs::create_directory_symlink(m_shop.programFolder(), m_shop.tempRoot() / "Verweis");
    app.m_sTempPath = Wide(m_shop.tempRoot() / "Verweis");
    EXPECT_TRUE(TempFolderRefusal(app).has_value());
    EXPECT_TRUE(fs::exists(m_shop.programIni()));
}

}  // namespace
