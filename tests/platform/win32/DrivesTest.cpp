/*
 * Tests the drive emulation, which numbers mount points from 1 as drives. The list comes from the
 * table file named by KESTRIN_DRIVES or, when that variable is unset, from the system mount table.
 * The DriveTable fixture writes each table into a temporary folder, points the variable at it, and
 * restores the working directory afterwards because _chdrive changes it. Further tests cover
 * telling a drive's kind from its file system type, PlaceOnDisk, and DiskPlaces readings taken
 * before and after a bind mount made in a child process.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "win32/CodePage.h"
#include "win32/Drives.h"
#include "win32/FileName.h"

namespace {

// Drive roots are compared as the wide text of a path's UTF-8 bytes, which is the form the drive
// functions return.
std::wstring MountText(const std::filesystem::path& path) { return win32::Utf8ToWide(path.string()); }

// Drives laid out in a temporary folder, named by KESTRIN_DRIVES for the test.
class DriveTable : public ::testing::Test {
protected:
    // TearDown uses this saved folder to undo the _chdrive and current_path calls that tests make,
    // so later tests do not run inside a removed temporary folder.
    void SetUp() override { m_before = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(m_before); }

    // Each call rewrites drives.txt and points KESTRIN_DRIVES at it, so the last table written is
    // the one read.
    void Use(const std::string& table) { m_env.Set(m_dir.write("drives.txt", table).c_str()); }
    // The expected root is the mount point with a single closing '/'.
    std::wstring Root(const std::string& name) const { return MountText(m_dir / name) + L"/"; }

    TempDir m_dir;
    ScopedEnv m_env{"KESTRIN_DRIVES"};
    std::filesystem::path m_before;
};

// Only exact lowercase type names are recognised, so "ISO9660" counts as fixed. The CD and network
// types decide the kind whatever the removable flag says; for any other type the flag alone
// chooses removable or fixed.
TEST(DriveTypeOf, TellsTheKindFromTheFileSystemTypeAndTheDevice) {
    struct Case {
        const wchar_t* type;
        bool removable;
        UINT kind;
    };
    const Case cases[] = {
        {L"iso9660", false, DRIVE_CDROM},   {L"udf", true, DRIVE_CDROM},        {L"cifs", false, DRIVE_REMOTE},
        {L"smb3", false, DRIVE_REMOTE},     {L"nfs", false, DRIVE_REMOTE},      {L"nfs4", false, DRIVE_REMOTE},
        {L"fuse.sshfs", false, DRIVE_REMOTE}, {L"vfat", true, DRIVE_REMOVABLE}, {L"ext4", true, DRIVE_REMOVABLE},
        {L"vfat", false, DRIVE_FIXED},      {L"ext4", false, DRIVE_FIXED},      {L"tmpfs", false, DRIVE_FIXED},
        {L"ISO9660", false, DRIVE_FIXED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.type));
        EXPECT_EQ(win32::DriveTypeOf(c.type, c.removable), c.kind);
    }
}

TEST_F(DriveTable, ASettingReplacesTheMountTable) {
    // Each line gives a kind and then a path. Comment lines, blank lines, CRLF endings, repeated
    // spaces, a path containing a space and a closing '/' are all accepted. The relative "usb" is
    // taken inside the table's folder, and "network" gives a remote drive. Drive numbers follow
    // the line order, starting at 1.
    Use("# the workshop's drives\n"
        "fixed " + (m_dir / "c").string() + "\n"
        "\n"
        "iso9660   " + (m_dir / "cd rom").string() + "/\r\n"
        "removable usb\n"
        "cifs " + (m_dir / "share").string() + "\n"
        "network " + (m_dir / "sshfs").string() + "\n");

    std::vector<win32::Drive> drives;
    ASSERT_TRUE(win32::ListDrives(&drives));
    ASSERT_EQ(drives.size(), 5u);
    const std::vector<std::pair<std::wstring, UINT>> expected = {
        {Root("c"), DRIVE_FIXED},       {Root("cd rom"), DRIVE_CDROM},   {Root("usb"), DRIVE_REMOVABLE},
        {Root("share"), DRIVE_REMOTE},  {Root("sshfs"), DRIVE_REMOTE}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].root, expected[i].first) << i;
        EXPECT_EQ(drives[i].type, expected[i].second) << i;
        EXPECT_EQ(win32::DriveNumber(expected[i].first), static_cast<int>(i + 1));
        EXPECT_EQ(win32::DriveRoot(static_cast<int>(i + 1)), expected[i].first);
        EXPECT_EQ(GetDriveTypeW(expected[i].first.c_str()), expected[i].second);
    }
    // A root is found with or without its closing separator; anything else is no drive.
    EXPECT_EQ(GetDriveTypeW(MountText(m_dir / "usb").c_str()), DRIVE_REMOVABLE);
    // A path that is under no listed mount point is no drive: its type is DRIVE_NO_ROOT_DIR and
    // its number is 0.
    EXPECT_EQ(GetDriveTypeW(MountText(m_dir / "elsewhere").c_str()), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(win32::DriveNumber(MountText(m_dir / "elsewhere")), 0);
    // Only numbers 1 up to the count of drives have a root.
    EXPECT_EQ(win32::DriveRoot(0), L"");
    EXPECT_EQ(win32::DriveRoot(6), L"");
    // "C" is the first fixed drive when "/" is not in the list.
    EXPECT_EQ(win32::SystemDriveRoot(), Root("c"));
}

TEST_F(DriveTable, AByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string table = "iso9660 " + (m_dir / "cd").string() + "\r\nremovable usb\n";
    // Builds UTF-16LE by hand as an FF FE byte order mark followed by each byte and a zero, which
    // is correct only because the table is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : table) utf16 += std::string{c, '\0'};
    for (const std::string& bytes : {"\xEF\xBB\xBF" + table, utf16}) {
        Use(bytes);
        std::vector<win32::Drive> drives;
        ASSERT_TRUE(win32::ListDrives(&drives));
        ASSERT_EQ(drives.size(), 2u);
        EXPECT_EQ(drives[0].root, Root("cd"));
        EXPECT_EQ(drives[0].type, static_cast<UINT>(DRIVE_CDROM));
        EXPECT_EQ(drives[1].type, static_cast<UINT>(DRIVE_REMOVABLE));
    }
}

TEST_F(DriveTable, TheDriveStringsComeInOneBufferOrTellTheSizeNeeded) {
    Use("fixed /\ncdrom " + (m_dir / "cd").string() + "\n");
    const std::wstring cd = Root("cd");
    // The buffer holds "/" and its zero (2), the CD root and its zero, and one more zero that ends
    // the list. For a CD root of 20 characters that is 24.
    const auto needed = static_cast<DWORD>(2 + cd.size() + 1 + 1);
    EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), needed);
    std::vector<wchar_t> small(needed - 1, L'x');
    // When the buffer is too small, the call returns the size needed and leaves the buffer
    // untouched. On success it returns the length without the final zero.
    EXPECT_EQ(GetLogicalDriveStringsW(needed - 1, small.data()), needed);
    EXPECT_EQ(small[0], L'x');
    std::vector<wchar_t> buffer(needed, L'x');
    EXPECT_EQ(GetLogicalDriveStringsW(needed, buffer.data()), needed - 1);
    EXPECT_EQ(std::wstring(buffer.data(), needed), std::wstring(L"/\0", 2) + cd + std::wstring(L"\0\0", 2));
    EXPECT_EQ(win32::SystemDriveRoot(), L"/");
}

TEST_F(DriveTable, MakingADriveCurrentEntersItsMountPoint) {
    std::filesystem::create_directories(m_dir / "c" / "inner");
    std::filesystem::create_directories(m_dir / "c" / "usb" / "data");
    Use("fixed " + (m_dir / "c").string() + "\nremovable " + (m_dir / "c" / "usb").string() + "\ncdrom " +
        (m_dir / "absent").string() + "\n");

    // Drive 2 is the usb mount, which lies inside drive 1's folder.
    ASSERT_EQ(_chdrive(2), 0);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), m_dir / "c" / "usb"));
    // The drive of a folder is the mount point nearest above it.
    std::filesystem::current_path(m_dir / "c" / "usb" / "data");
    // The data folder lies under both mounts, but the nearer usb mount wins.
    EXPECT_EQ(_getdrive(), 2);
    std::filesystem::current_path(m_dir / "c" / "inner");
    EXPECT_EQ(_getdrive(), 1);
    std::filesystem::current_path(m_dir.path());
    // The temporary folder itself is under no listed mount, so no drive is current.
    EXPECT_EQ(_getdrive(), 0);

    // A drive whose mount point is not there, or a number beyond the list, is not entered.
    EXPECT_EQ(_chdrive(3), -1);
    EXPECT_EQ(_chdrive(4), -1);
    EXPECT_EQ(_chdrive(0), -1);
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path());
}

TEST_F(DriveTable, LinesWithAControlCharacterAreSkippedAndReportedAndOtherNamesKeptAsTheyAre) {
    // The byte E4 on its own is no UTF-8, so this folder tests that a name is kept byte for byte.
    const std::string latin = (m_dir / "Laufwerk_\xE4").string();
    std::filesystem::create_directories(latin);
    Use("fixed " + (m_dir / "c").string() + "\n" +
        std::string("cdrom ") + (m_dir / "cd").string() + std::string("\0x", 2) + "\n" +
        "removable " + (m_dir / "us\x01" "b").string() + "\n" +
        "cdrom " + latin + "\n");
    std::vector<win32::Drive> drives;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(win32::ListDrives(&drives));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].root, Root("c"));
    // The name that is no UTF-8 leads back to its folder.
    EXPECT_EQ(drives[1].type, DRIVE_CDROM);
    // NativePath turns the wide root back into the original bytes, which must still name the
    // Latin-1 folder.
    EXPECT_TRUE(std::filesystem::is_directory(win32::NativePath(drives[1].root)));
    EXPECT_NE(reported.find("line 2 of " + (m_dir / "drives.txt").string() + " holds a zero or another control"),
              std::string::npos) << reported;
    EXPECT_NE(reported.find("line 3 of "), std::string::npos) << reported;
}

TEST_F(DriveTable, ATableThatCannotBeReadListsNoDriveAndSaysSo) {
    m_env.Set((m_dir / "missing.txt").c_str());
    // The vector starts with one entry so the test can see that a failed read clears it.
    std::vector<win32::Drive> drives{{L"/x/", DRIVE_FIXED}};
    int error = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(win32::ListDrives(&drives, &error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "KESTRIN_DRIVES: the drive table " + (m_dir / "missing.txt").string() +
                  " cannot be read (No such file or directory); no drive is listed\n");
    EXPECT_NE(error, 0);
    EXPECT_TRUE(drives.empty());
    // After a failed read there are no drive strings, and drive 1 cannot be entered.
    EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), 0u);
    EXPECT_EQ(_chdrive(1), -1);
}

TEST(SystemMountTable, ListsTheRootAsAFixedDrive) {
    ScopedEnv env("KESTRIN_DRIVES");
    // With the variable unset, ListDrives reads the system mount table.
    env.Set(nullptr);
    std::vector<win32::Drive> drives;
    ASSERT_TRUE(win32::ListDrives(&drives));
    EXPECT_GT(win32::DriveNumber(L"/"), 0);
    EXPECT_EQ(win32::SystemDriveRoot(), L"/");
    for (const auto& drive : drives) {
        EXPECT_FALSE(drive.root.empty());
        EXPECT_EQ(drive.root.back(), L'/');
        EXPECT_EQ(drive.root.front(), L'/');
    }
}

// A bind mount shows a folder at a second place: both are one place on disk, and so is
// everything below them, there or not yet; a reading of the mount table places them as each
// PlaceOnDisk does, and one read before the mount was made cannot tell where the mount's
// paths lie (it never takes them for the folder they hide). The mount is made in a mount
// namespace of the test's own child (root only).
TEST(PlaceOnDisk, AFolderAndItsBindMountLieAtOnePlace) {
    namespace fs = std::filesystem;
    // PlaceOnDisk gives a device and a path inside it. For a path that does not exist yet, the
    // test expects the source's device and the source's inside path with "sub/not/there" appended.
    // A relative path gives no place.
    TempDir dir;
    fs::create_directories(dir / "source/sub");
    fs::create_directories(dir / "shown");
    const auto source = win32::PlaceOnDisk(dir / "source");
    ASSERT_TRUE(source.has_value());
    EXPECT_NE(win32::PlaceOnDisk(dir / "shown"), source);
    const auto missing = win32::PlaceOnDisk(dir / "source/sub/not/there");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->device, source->device);
    EXPECT_EQ(missing->inside, source->inside / "sub/not/there");
    EXPECT_FALSE(win32::PlaceOnDisk("relative").has_value());

    // The child makes its own mount namespace and marks every mount private, so the bind mount
    // does not reach the rest of the system. Exit code 77 means this was not allowed.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        // "older" is read before the bind mount exists and "read" after it.
        const win32::DiskPlaces older;
        if (::mount((dir / "source").c_str(), (dir / "shown").c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
        const win32::DiskPlaces read;
        const struct {
            const char* path;
            bool onTheMount;
        } paths[] = {{"shown", true}, {"shown/sub", true}, {"shown/sub/not/there", true},
                     {"source/sub", false}, {"source/not/there", false}};
        bool one = true;
        // For every path, the reading taken after the mount must agree with PlaceOnDisk. The older
        // reading must give no answer for paths under the mount, and for the other paths the same
        // answer as the newer reading.
        for (const auto& each : paths) {
            one = one && read.Of(dir / each.path) == win32::PlaceOnDisk(dir / each.path) &&
                  older.Of(dir / each.path).has_value() != each.onTheMount &&
                  (each.onTheMount || older.Of(dir / each.path) == read.Of(dir / each.path));
        }
        one = one && win32::PlaceOnDisk(dir / "shown") == source &&
              win32::PlaceOnDisk(dir / "shown/sub") == win32::PlaceOnDisk(dir / "source/sub") &&
              win32::PlaceOnDisk(dir / "shown/sub/not/there") == missing;
        ::_exit(one ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 77 from the child means the namespace or the mount was refused, so the test is
    // skipped instead of failed.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace or bind mount allowed here (needs root)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the mount shows another place";
}

}  // namespace
