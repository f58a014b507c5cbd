// A held folder whose unpacked files are known by their identity, and a program run in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/HeldFolderPaths.h"
#include "win32/LockFile.h"
#include "win32/Process.h"
#include "win32/ProfileValue.h"
#include "win32/Stop.h"

namespace {

namespace fs = std::filesystem;

// Public: the cases' changes reach its folder.
class HeldFolderFiles : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(m_folder);
        ASSERT_EQ(win32::HoldFolderLock(win32::WidePath(m_folder)).outcome, win32::LockFileOutcome::Held);
        ASSERT_TRUE(win32::ReachBelowThroughHeldFolder(win32::WidePath(m_folder)));
    }

    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories((m_folder / name).parent_path());
        std::ofstream(m_folder / name, std::ios::binary | std::ios::trunc) << text;
    }

    // An unpacking: what the archive writes, between its begin and its end.
    void Unpack(const std::function<void()>& archive) const {
        win32::BeginUnpackingBelowHeldFolder(win32::WidePath(m_folder));
        archive();
        EXPECT_FALSE(win32::KnowUnpackedFiles(win32::WidePath(m_folder)).has_value());
    }

    // The file read as every reader of the job reads it (opened once, checked on the opened
    // descriptor); the first file met that is none of the job's, looked at as the gate looks.
    std::string ReadAndLook(const std::string& name) const {
        win32::ReadJobFile(win32::ResolveNoCase(win32::NativePath(win32::WidePath(m_folder / name))));
        return win32::ForeignFileBelowHeldFolder(win32::WidePath(m_folder));
    }

    // The path as the job's code opens it: through the held folder.
    fs::path Native(const std::string& name) const {
        return win32::ResolveNoCase(win32::NativePath(win32::WidePath(m_folder / name)));
    }

    // Written over in place with the same size, its modification time put back (cp -p).
    void WriteKeepingSizeAndTime(const std::string& name, char with) const {
        struct stat before {};
        ASSERT_EQ(::stat((m_folder / name).c_str(), &before), 0);
        {
            std::fstream file(m_folder / name, std::ios::binary | std::ios::in | std::ios::out);
            file << std::string(static_cast<std::size_t>(before.st_size), with);
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_folder / name).c_str(), times, 0), 0);
    }

    TempDir m_dir;
    fs::path m_folder = m_dir.path() / "Temp";
};

// Every way a file that the job did not unpack comes to stand in the folder, and the ways its
// own files stay its own. (What the job unpacks is not runnable: the job's change of its
// permissions is a change.)
TEST_F(HeldFolderFiles, OnlyWhatTheJobUnpackedIsItsData) {
    struct Case {
        const char* what;
        std::function<void(HeldFolderFiles&)> after;   // after the last unpacking
        std::string read;
        bool foreign;
    };
    const fs::path outside = m_dir.path() / "outside.cod";
    std::ofstream(outside) << "other values";
    const Case cases[] = {
        {"its own file", [](HeldFolderFiles&) {}, "morvik/A.cod", false},
        {"its own file, named in other letters", [](HeldFolderFiles&) {}, "MORVIK/a.COD", false},
        {"its own file with its attributes set by the job", [](HeldFolderFiles& t) {
             ASSERT_EQ(win32::AddOwnPermissions(t.Native("morvik/A.cod"), S_IRWXU), 0);
         }, "morvik/A.cod", false},
        {"its own file with its attributes set by the job after another's write", [](HeldFolderFiles& t) {
             t.WriteKeepingSizeAndTime("morvik/A.cod", 'X');
             ASSERT_EQ(win32::AddOwnPermissions(t.Native("morvik/A.cod"), S_IRWXU), 0);
         }, "morvik/A.cod", true},
        {"its own file, written in place after the job set its attributes", [](HeldFolderFiles& t) {
             ASSERT_EQ(win32::AddOwnPermissions(t.Native("morvik/A.cod"), S_IRWXU), 0);
             t.WriteKeepingSizeAndTime("morvik/A.cod", 'X');
         }, "morvik/A.cod", true},
        {"a file put in, its attributes set by the job", [](HeldFolderFiles& t) {
             t.Write("morvik/B.cod", "other values");
             fs::permissions(t.m_folder / "morvik/B.cod", fs::perms::owner_read);
             ASSERT_EQ(win32::AddOwnPermissions(t.Native("morvik/B.cod"), S_IRWXU), 0);
         }, "morvik/B.cod", true},
        {"a copy the job wrote itself", [](HeldFolderFiles& t) {
             ASSERT_EQ(win32::WriteOwnFile(t.Native("morvik/Copy.cod"), "own copy", S_IRUSR | S_IWUSR), 0);
         }, "morvik/Copy.cod", false},
        {"a copy the job wrote itself, written in place after", [](HeldFolderFiles& t) {
             ASSERT_EQ(win32::WriteOwnFile(t.Native("morvik/Copy.cod"), "own copy", S_IRUSR | S_IWUSR), 0);
             t.WriteKeepingSizeAndTime("morvik/Copy.cod", 'X');
         }, "morvik/Copy.cod", true},
        {"its own file with its attributes set by someone else", [](HeldFolderFiles& t) {
             fs::permissions(t.m_folder / "morvik/A.cod", fs::perms::owner_all);
         }, "morvik/A.cod", true},
        {"a file written over in place, its size and times kept", [](HeldFolderFiles& t) {
             t.WriteKeepingSizeAndTime("morvik/A.cod", 'X');
         }, "morvik/A.cod", true},
        {"another file written over in place, its size and times kept, not read", [](HeldFolderFiles& t) {
             t.WriteKeepingSizeAndTime("B.ccf", 'X');
         }, "morvik/A.cod", true},
        {"a file put in beside", [](HeldFolderFiles& t) { t.Write("morvik/B.cod", "other values"); }, "morvik/B.cod", true},
        {"a hard link put in", [&](HeldFolderFiles& t) { fs::create_hard_link(outside, t.m_folder / "morvik/B.cod"); },
         "morvik/B.cod", true},
        {"a file replaced", [](HeldFolderFiles& t) {
             fs::remove(t.m_folder / "morvik/A.cod");
             t.Write("morvik/A.cod", "other values");
         }, "morvik/A.cod", true},
        {"a file written over in place", [](HeldFolderFiles& t) { t.Write("morvik/A.cod", "other values"); },
         "morvik/A.cod", true},
        {"a file replaced by a hard link", [&](HeldFolderFiles& t) {
             fs::remove(t.m_folder / "morvik/A.cod");
             fs::create_hard_link(outside, t.m_folder / "morvik/A.cod");
         }, "morvik/A.cod", true},
        // Not read, but no longer what the job unpacked: the gate's look finds it.
        {"another file replaced, not read", [](HeldFolderFiles& t) {
             fs::remove(t.m_folder / "B.ccf");
             t.Write("B.ccf", "other");
         }, "morvik/A.cod", true},
        {"a file removed", [](HeldFolderFiles& t) { fs::remove(t.m_folder / "B.ccf"); }, "morvik/A.cod", false},
        // Its own content under a name it did not unpack: another file of the data to the job.
        {"its own file hard linked to another name", [](HeldFolderFiles& t) {
             fs::create_hard_link(t.m_folder / "morvik/A.cod", t.m_folder / "morvik/C.cod");
         }, "morvik/C.cod", true},
        {"its own file moved to another name", [](HeldFolderFiles& t) {
             fs::rename(t.m_folder / "morvik/A.cod", t.m_folder / "morvik/C.cod");
         }, "morvik/C.cod", true},
        {"its own file moved over another", [](HeldFolderFiles& t) {
             fs::rename(t.m_folder / "B.ccf", t.m_folder / "morvik/A.cod");
         }, "morvik/A.cod", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fs::remove_all(m_folder / "morvik");
        fs::remove(m_folder / "B.ccf");
        Unpack([&] {
            Write("morvik/A.cod", "own values");
            Write("B.ccf", "description");
        });
        c.after(*this);
        const std::string met = ReadAndLook(c.read);
        EXPECT_EQ(!met.empty(), c.foreign) << met;
    }
}

// A file swapped in at the name of one of the job's files for the open, and swapped back before
// the gate looks: what was read was the other file, and the gate refuses though the path names
// the job's file again. The check is on the descriptor read, not on the path.
TEST_F(HeldFolderFiles, AFileSwappedInForTheReadAndBackIsStillMet) {
    Unpack([&] { Write("morvik/A.cod", "own values"); });
    // The folder is moved, not the file: the job's file keeps every mark, so only the look at
    // what was read can tell.
    fs::rename(m_folder / "morvik", m_folder / "kept");
    Write("morvik/A.cod", "put in values");
    const std::optional<std::string> read =
        win32::ReadJobFile(win32::NativePath(win32::WidePath(m_folder / "morvik/A.cod")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "put in values");
    fs::remove_all(m_folder / "morvik");
    fs::rename(m_folder / "kept", m_folder / "morvik");
    EXPECT_EQ(win32::ForeignFileBelowHeldFolder(win32::WidePath(m_folder)), (m_folder / "morvik/A.cod").string());
}

// Another process that writes in place into one of the job's files while the job reads it,
// its size and modification time kept, and then removes it: the gate finds nothing at the name,
// but the look at the descriptor after the last byte finds bytes that are not the job's.
TEST_F(HeldFolderFiles, AWriteInPlaceDuringTheReadThenRemovedIsStillMet) {
    constexpr std::size_t kSize = 16u << 20;   // long enough to read that the write lands inside
    bool mixedReadMet = false;
    for (int attempt = 0; attempt < 4 && !mixedReadMet; ++attempt) {
        SetUp();
        fs::remove(m_folder / "big.cod");
        Unpack([&] { Write("big.cod", std::string(kSize, 'a')); });
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (m_folder / "big.cod").c_str(), IN_ACCESS), 0);
        std::thread other([&] {
            char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof event) <= 0) return;
            // The job has read its first bytes: its last ones are written over now.
            struct stat before {};
            const int fd = ::open((m_folder / "big.cod").c_str(), O_WRONLY);
            if (fd < 0 || ::fstat(fd, &before) != 0) return;
            const std::string over(65536, 'X');
            (void)::pwrite(fd, over.data(), over.size(), static_cast<off_t>(kSize - over.size()));
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ::futimens(fd, times);
            ::close(fd);
            ::unlink((m_folder / "big.cod").c_str());
        });
        const std::optional<std::string> read = win32::ReadJobFile(Native("big.cod"));
        other.join();
        ::close(watch);
        ASSERT_TRUE(read.has_value());
        const std::string met = win32::ForeignFileBelowHeldFolder(win32::WidePath(m_folder));
        // Whichever came first: bytes of the other process in what the job read are always
        // met. A read that ended before the write holds only the job's bytes, and nothing
        // foreign was taken; the attempts go on until a read met the write.
        mixedReadMet = read->find('X') != std::string::npos;
        if (mixedReadMet) {
            EXPECT_EQ(met, (m_folder / "big.cod").string()) << "bytes of another process were read as the job's";
        } else {
            EXPECT_EQ(*read, std::string(kSize, 'a'));
        }
    }
}

// Another process that writes in place (size and modification time kept) the moment the job
// gives one of its files its permissions: whatever the order, the bytes the job later reads
// are its own, or the file is noted as none of its own.
TEST_F(HeldFolderFiles, AWriteBesideTheJobsOwnAttributeChangeIsNeverTakenForIt) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        SetUp();
        fs::remove(m_folder / "A.cod");
        Unpack([&] { Write("A.cod", std::string(1 << 16, 'a')); });
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (m_folder / "A.cod").c_str(), IN_ATTRIB), 0);
        std::thread other([&] {
            char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof event) > 0) WriteKeepingSizeAndTime("A.cod", 'X');
        });
        ASSERT_EQ(win32::AddOwnPermissions(Native("A.cod"), S_IRWXU), 0);
        other.join();
        ::close(watch);
        const std::optional<std::string> read = win32::ReadJobFile(Native("A.cod"));
        ASSERT_TRUE(read.has_value());
        const std::string met = win32::ForeignFileBelowHeldFolder(win32::WidePath(m_folder));
        EXPECT_TRUE(*read == std::string(1 << 16, 'a') || !met.empty()) << "another's bytes taken for the job's";
        EXPECT_FALSE(met.empty()) << "the write after the job's change went unnoticed";
    }
}

// The job's own copy is a new file: whatever stands at its name is neither followed, cut nor
// taken for the copy.
TEST_F(HeldFolderFiles, TheJobsOwnCopyIsANewFileOrNone) {
    Unpack([&] { Write("A.cod", "own values"); });
    const fs::path outside = m_dir.path() / "outside.txt";
    std::ofstream(outside) << "outside";
    struct Case {
        const char* what;
        std::function<void()> put;
        int cause;
    };
    const Case cases[] = {
        {"nothing there", [] {}, 0},
        {"a link to a file outside", [&] { fs::create_symlink(outside, m_folder / "Copy.cod"); }, EEXIST},
        {"a hard link to a file outside", [&] { fs::create_hard_link(outside, m_folder / "Copy.cod"); }, EEXIST},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((m_folder / "Copy.cod").c_str(), 0600), 0); }, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win32::ClearStop();
        fs::remove(m_folder / "Copy.cod");
        c.put();
        EXPECT_EQ(win32::WriteOwnFile(Native("Copy.cod"), "own copy", S_IRUSR | S_IWUSR), c.cause);
        // A write into the held folder that was refused is the machine's failure, told as a write.
        EXPECT_EQ(win32::SurroundingsFailureCause(), c.cause);
        EXPECT_EQ(win32::StopRaised(), c.cause != 0);
        EXPECT_EQ(win32::SurroundingsFailureWasWrite(), c.cause != 0);
        EXPECT_EQ(win32::WidePath(win32::SurroundingsFailureWhat()),
                  c.cause != 0 ? win32::WidePath(m_folder / "Copy.cod") : std::wstring());
        EXPECT_EQ(TempDir::read(outside), "outside");
        if (c.cause == 0) {
            EXPECT_EQ(fs::status(m_folder / "Copy.cod").permissions(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(ReadAndLook("Copy.cod"), "");
        }
    }
    win32::ClearStop();
}

// A second unpacking makes what it writes the job's; what was changed before it began and
// that it left as it was stays none of the job's.
TEST_F(HeldFolderFiles, AFileChangedBetweenTwoUnpackingsIsNotAdoptedByTheSecond) {
    Unpack([&] { Write("pro/X.pro", "the data file"); });
    Write("0014464502.cod", "put in before the second unpacking");
    Unpack([&] {
        Write("Unzip.exe", "the job's copy of the archive");
        Write("morvik/A.cod", "own values");
    });
    EXPECT_EQ(ReadAndLook("morvik/A.cod"), "");
    EXPECT_EQ(ReadAndLook("pro/X.pro"), "");
    EXPECT_EQ(ReadAndLook("0014464502.cod"), (m_folder / "0014464502.cod").string());
}

// The record of an unpacking that the system cut short (no descriptor left to look into a
// folder, when the unpacking began or when it ended) is none: the entry that could not be read
// is named with the system's error, and no file of the unpacking is taken for one put in. The
// next whole record checks again.
TEST_F(HeldFolderFiles, ARecordTheSystemCutShortNamesWhatItCouldNotReadAndFlagsNothing) {
    struct Case {
        const char* what;
        bool atBegin;          // the look when the unpacking began failed, else the one at its end
        int descriptorsLeft;   // new descriptors the look may open before the system has none
        const char* unread;    // below the held folder; "" for the folder itself
    };
    const Case cases[] = {
        {"the folder itself, at the end", false, 0, ""},
        {"a folder below it, at the end", false, 1, "pro"},
        {"a folder three deep, at the end", false, 5, "pro/a/b"},
        {"the folder itself, at the begin", true, 0, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own: a file met as foreign stays the folder's first.
        m_folder = m_dir.path() / ("Case" + std::to_string(++index));
        fs::create_directories(m_folder);
        ASSERT_EQ(win32::HoldFolderLock(win32::WidePath(m_folder)).outcome, win32::LockFileOutcome::Held);
        ASSERT_TRUE(win32::ReachBelowThroughHeldFolder(win32::WidePath(m_folder)));
        Write("pro/X.pro", "earlier data");
        Write("pro/a/b/Y.pro", "earlier data");
        // Only descriptors from the lowest free one on are refused.
        const auto limitedLook = [&](const std::function<void()>& look) {
            const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(lowestFree, 0);
            ::close(lowestFree);
            rlimit original {};
            ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
            rlimit limited = original;
            limited.rlim_cur = static_cast<rlim_t>(lowestFree + c.descriptorsLeft);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
            look();
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
        };
        std::optional<win32::EntryLeft> unread;
        if (c.atBegin) {
            limitedLook([&] { win32::BeginUnpackingBelowHeldFolder(win32::WidePath(m_folder)); });
        } else {
            win32::BeginUnpackingBelowHeldFolder(win32::WidePath(m_folder));
        }
        Write("pro/X.pro", "unpacked data");
        Write("0014464502.cod", "unpacked coding");
        if (c.atBegin) {
            unread = win32::KnowUnpackedFiles(win32::WidePath(m_folder));
        } else {
            limitedLook([&] { unread = win32::KnowUnpackedFiles(win32::WidePath(m_folder)); });
        }
        ASSERT_TRUE(unread.has_value());
        EXPECT_EQ(unread->error, EMFILE);
        EXPECT_TRUE(unread->folder);
        EXPECT_EQ(unread->path, std::string(c.unread).empty() ? m_folder : m_folder / c.unread);
        EXPECT_EQ(ReadAndLook("0014464502.cod"), "");
        EXPECT_EQ(ReadAndLook("pro/X.pro"), "");

        Unpack([&] { Write("0014464502.cod", "unpacked again"); });
        Write("pro/X.pro", "put in after the whole record");
        EXPECT_EQ(ReadAndLook("0014464502.cod"), "");
        EXPECT_EQ(ReadAndLook("pro/X.pro"), (m_folder / "pro/X.pro").string());
    }
}

// A stop while the job records what it unpacked (an archive of many thousand files): the
// record ends at once, told as cut short by the stop, and leaves no file known; the record
// after the stop is whole again.
TEST_F(HeldFolderFiles, AStopEndsTheRecordOfManyUnpackedFilesAtOnce) {
    constexpr int kFolders = 20;
    constexpr int kFilesEach = 1000;
    win32::BeginUnpackingBelowHeldFolder(win32::WidePath(m_folder));
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path at = m_folder / "many" / std::to_string(folder);
        fs::create_directories(at);
        for (int file = 0; file < kFilesEach; ++file) {
            const int fd = ::open((at / std::to_string(file)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    Write("morvik/A.cod", "own values");
    win32::RaiseStop(SIGTERM);
    const std::optional<win32::EntryLeft> unread = win32::KnowUnpackedFiles(win32::WidePath(m_folder));
    win32::ClearStop();
    ASSERT_TRUE(unread.has_value());
    EXPECT_EQ(unread->error, ECANCELED);
    // Ended at the folder itself, at its first entry: no folder below it was entered, so none
    // of the twenty thousand files was looked at.
    EXPECT_EQ(unread->path, m_folder);
    EXPECT_EQ(ReadAndLook("morvik/A.cod"), "") << "nothing is checked without a whole record";

    Unpack([&] { Write("morvik/A.cod", "own values"); });
    Write("many/0/0", "put in");
    EXPECT_EQ(ReadAndLook("many/0/0"), (m_folder / "many/0/0").string());
}

// The program runs in the folder held, through its descriptor: a folder put at its path
// meanwhile is not where it runs, nor the program it runs.
TEST_F(HeldFolderFiles, AProgramRunsInTheHeldFolderWhateverStandsAtItsPath) {
    const std::string script = "#!/bin/sh\npwd -P > ran-here\n";
    Write("prog", script);
    fs::permissions(m_folder / "prog", fs::perms::owner_all);
    const fs::path moved = m_dir.path() / "moved";
    fs::rename(m_folder, moved);
    fs::create_directories(m_folder);
    std::ofstream(m_folder / "prog") << "#!/bin/sh\n: > other-ran\n";
    fs::permissions(m_folder / "prog", fs::perms::owner_all);

    const auto result = win32::RunHidden({win32::WidePath(m_folder / "prog")}, win32::WidePath(m_folder));
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(fs::exists(moved / "ran-here"));
    EXPECT_FALSE(fs::exists(m_folder / "other-ran"));
    EXPECT_FALSE(fs::exists(m_folder / "ran-here"));
}

}  // namespace

namespace {

// No descriptor left for the process while it stands, as under a low `ulimit -n`: the limit is
// the lowest free descriptor; as it was again after.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_original), 0);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(lowestFree, 0);
        ::close(lowestFree);
        rlimit limited = m_original;
        limited.rlim_cur = static_cast<rlim_t>(lowestFree);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    }
    ~NoDescriptorLeft() { EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &m_original), 0); }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    rlimit m_original{};
};

// The one reader of the job's files and the ini reader over it: a file the machine will not
// give (no descriptor left) is the surroundings' failure, kept with its cause and path and
// raising the job's stop; a name that names no file is only missing, and stops nothing.
TEST(JobFileReads, OnlyAMissingNameIsMissingEveryOtherRefusalStopsTheJob) {
    TempDir dir;
    const fs::path file = dir.path() / "Kestrin.ini";
    std::ofstream(file) << "[HARVEL]\nTMPPATH=/tmp/x\n";
    fs::create_directories(dir.path() / "folder");
    struct Case {
        const char* what;
        fs::path path;
        bool descriptorsLeft;
        int cause;   // the surroundings' failure kept; 0: none
    };
    const Case cases[] = {
        {"missing", dir.path() / "None.ini", true, 0},
        {"below a file", file / "x.ini", true, 0},
        {"a folder", dir.path() / "folder", true, 0},
        {"no descriptor left", file, false, EMFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool throughIni : {false, true}) {
            win32::ClearStop();
            std::wstring value;
            bool read = false;
            {
                std::optional<NoDescriptorLeft> none;
                if (!c.descriptorsLeft) none.emplace();
                if (throughIni) {
                    value = win32::GetPrivateProfileValue(L"HARVEL", L"TMPPATH", L"ERROR", win32::WidePath(c.path).c_str());
                } else {
                    read = win32::ReadJobFile(c.path).has_value();
                }
            }
            EXPECT_FALSE(read);
            if (throughIni) {
                EXPECT_EQ(value, L"ERROR");
            }
            EXPECT_EQ(win32::SurroundingsFailureCause(), c.cause);
            EXPECT_EQ(win32::StopRaised(), c.cause != 0);
            EXPECT_EQ(win32::SurroundingsFailureWhat(), c.cause != 0 ? c.path.string() : std::string());
        }
    }
    win32::ClearStop();
}

}  // namespace

namespace {

// Every folder the process lists, also to find a name in another letter case: a listing the
// machine refuses (no descriptor left) is the surroundings' failure with the folder and its
// cause, never a name that is not there; a name found as spelt needs no listing and stops
// nothing, and a name that no folder holds in any case is only missing.
TEST(FolderListings, ARefusedListingStopsTheJobAMissingNameDoesNot) {
    TempDir dir;
    fs::create_directories(dir.path() / "Cbf");
    std::ofstream(dir.path() / "Cbf" / "MCM21T.cbf") << "{}";
    struct Case {
        const char* what;
        fs::path asked;
        bool descriptorsLeft;
        fs::path found;   // what the lookup gives
        int cause;        // the surroundings' failure kept; 0: none
        fs::path listed;  // the folder it names
    };
    const fs::path onDisk = dir.path() / "Cbf" / "MCM21T.cbf";
    const fs::path otherwise = dir.path() / "cbf" / "mcm21t.CBF";
    const fs::path missing = dir.path() / "None" / "x.cbf";
    const Case cases[] = {
        {"spelt as on disk, no descriptor left", onDisk, false, onDisk, 0, {}},
        {"spelt otherwise", otherwise, true, onDisk, 0, {}},
        {"spelt otherwise, no descriptor left", otherwise, false, otherwise, EMFILE, dir.path()},
        {"in a folder that is not there", missing, true, missing, 0, {}},
        {"in a folder that may be there otherwise spelt, no descriptor left", missing, false, missing, EMFILE,
         dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win32::ClearStop();
        fs::path found;
        {
            std::optional<NoDescriptorLeft> none;
            if (!c.descriptorsLeft) none.emplace();
            found = win32::ResolveNoCase(c.asked);
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(win32::SurroundingsFailureCause(), c.cause);
        EXPECT_EQ(win32::StopRaised(), c.cause != 0);
        EXPECT_FALSE(win32::SurroundingsFailureWasWrite());
        EXPECT_EQ(win32::SurroundingsFailureWhat(), c.listed.string());
    }
    win32::ClearStop();
}

}  // namespace
