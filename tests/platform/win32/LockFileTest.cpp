#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BoundSocket.h"
#include "HangGuard.h"
#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/LockFile.h"
#include "win32/Process.h"

namespace {

// Whether another process could take the lock on the file now (flock(1) of util-linux).
bool FreeForAnotherProcess(const std::filesystem::path& file) {
    const auto result = win32::RunHidden({L"/usr/bin/flock", L"-n", win32::WidePath(file), L"/bin/true"}, L"");
    EXPECT_TRUE(result.started);
    return result.exitCode == 0;
}


// HoldLockFile, which must answer at once. Should it wait on a FIFO after all, a writer that
// comes after a while frees it, and the test fails instead of hanging.
win32::LockFileResult HoldAtOnce(const std::filesystem::path& file) {
    auto hold = std::async(std::launch::async, [&] { return win32::HoldLockFile(win32::WidePath(file)); });
    if (hold.wait_for(kHangGuard) != std::future_status::ready) {
        ADD_FAILURE() << "waited on " << file;
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return hold.get();
}

TEST(LockFile, TheHolderMayTakeItAgainAndNoOtherProcessCan) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "Pr\xC3\xBC" "fstand" / "Kestrin.lock";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(FreeForAnotherProcess(file));

    EXPECT_EQ(win32::HoldLockFile(win32::WidePath(file)).outcome, win32::LockFileOutcome::Held);
    EXPECT_EQ(win32::HoldLockFile(win32::WidePath(file)).outcome, win32::LockFileOutcome::Held) << "taken again";
    EXPECT_FALSE(FreeForAnotherProcess(file));
}

TEST(LockFile, AnotherProcesssLockIsNotTakenFromIt) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "Kestrin.lock";
    const std::filesystem::path held = dir.path() / "held";
    // The other process holds the lock until the test has tried it and says so.
    const std::filesystem::path done = dir.path() / "done";
    auto holder = std::async(std::launch::async, [&] {
        return win32::RunHidden({L"/usr/bin/flock", L"-n", win32::WidePath(file), L"/bin/sh", L"-c",
                                 L": > \"$0\"; i=0; while [ ! -e \"$1\" ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done",
                                 win32::WidePath(held), win32::WidePath(done)},
                                L"");
    });
    for (int i = 0; i < 500 && !std::filesystem::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(held));
    const auto result = win32::HoldLockFile(win32::WidePath(file));
    std::ofstream(done) << "";
    EXPECT_EQ(result.outcome, win32::LockFileOutcome::HeldElsewhere);
    EXPECT_EQ(holder.get().exitCode, 0);
}

// A file held by what it is: another process holding it under any of its names (the path, a
// symbolic link, a hard link) keeps it from this one; once that file moved away, the file
// that took its path is free; and the file this process holds answers Held under every name.
TEST(LockFile, AFileHeldItselfIsMetUnderEveryName) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "Kestrin.log";
    std::ofstream(file) << "a log";
    std::filesystem::create_symlink(file, dir.path() / "link");
    std::filesystem::create_hard_link(file, dir.path() / "hard");
    for (const char* name : {"Kestrin.log", "link", "hard"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path held = dir.path() / "held";
        const std::filesystem::path done = dir.path() / "done";
        std::filesystem::remove(held);
        std::filesystem::remove(done);
        auto holder = std::async(std::launch::async, [&] {
            return win32::RunHidden({L"/usr/bin/flock", L"-n", win32::WidePath(dir.path() / name), L"/bin/sh", L"-c",
                                     L": > \"$0\"; i=0; while [ ! -e \"$1\" ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done",
                                     win32::WidePath(held), win32::WidePath(done)},
                                    L"");
        });
        for (int i = 0; i < 500 && !std::filesystem::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(held));
        std::vector<win32::LockFileOutcome> outcomes;
        for (const char* other : {"Kestrin.log", "link", "hard"}) outcomes.push_back(win32::HoldFileItself(win32::WidePath(dir.path() / other)).outcome);
        std::ofstream(done) << "";
        EXPECT_EQ(holder.get().exitCode, 0);
        for (const auto outcome : outcomes) EXPECT_EQ(outcome, win32::LockFileOutcome::HeldElsewhere);
    }
    EXPECT_EQ(win32::HoldFileItself(win32::WidePath(dir.path() / "link")).outcome, win32::LockFileOutcome::Held);
    EXPECT_EQ(win32::HoldFileItself(win32::WidePath(dir.path() / "hard")).outcome, win32::LockFileOutcome::Held);
    EXPECT_FALSE(FreeForAnotherProcess(file));
    // Moved away (to a backup), the held file keeps its lock; a new file at its path is another.
    std::filesystem::rename(file, dir.path() / "Kestrin.old");
    std::ofstream(file) << "";
    EXPECT_FALSE(FreeForAnotherProcess(dir.path() / "Kestrin.old"));
    EXPECT_TRUE(FreeForAnotherProcess(file));
    EXPECT_EQ(win32::HoldFileItself(win32::WidePath(file)).outcome, win32::LockFileOutcome::Held);
    EXPECT_FALSE(FreeForAnotherProcess(file));
}

// A folder's lock is the folder's own: another process meets it through a link to the folder,
// and nothing removed from or put into the folder frees it.
TEST(LockFile, AFolderIsLockedAsItselfHoweverItIsReached) {
    const TempDir dir;
    const std::filesystem::path folder = dir.path() / "Pr\xC3\xBC" "fstand";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(folder, dir.path() / "link");
    std::ofstream(folder / "Kestrin.lock") << "";

    EXPECT_EQ(win32::HoldFolderLock(win32::WidePath(folder)).outcome, win32::LockFileOutcome::Held);
    std::filesystem::remove(folder / "Kestrin.lock");
    std::filesystem::create_directory(folder / "Kestrin.lock");
    EXPECT_FALSE(FreeForAnotherProcess(folder));
    EXPECT_FALSE(FreeForAnotherProcess(dir.path() / "link"));
    EXPECT_TRUE(FreeForAnotherProcess(dir.path())) << "the folder above is not locked";
}

// A lock file is a plain file in its folder. Anything else at its name is refused at once with
// its cause: a link is never followed (no file is made or locked where it points), and nothing
// is waited on.
TEST(LockFile, AnythingButAPlainFileAtTheLockFilesNameIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*lay)(const fs::path& lock, const fs::path& outside);
        int error;
    };
    const Case cases[] = {
        {"a link to a file not yet there", [](const fs::path& lock, const fs::path& outside) {
             fs::create_symlink(outside / "made-by-the-lock", lock);
         }, ELOOP},
        {"a link to a plain file", [](const fs::path& lock, const fs::path& outside) {
             std::ofstream(outside / "made-by-the-lock") << "";
             fs::create_symlink(outside / "made-by-the-lock", lock);
         }, ELOOP},
        {"a link to a folder", [](const fs::path& lock, const fs::path& outside) {
             fs::create_directory_symlink(outside, lock);
         }, ELOOP},
        {"a link to a FIFO", [](const fs::path& lock, const fs::path& outside) {
             ASSERT_EQ(::mkfifo((outside / "made-by-the-lock").c_str(), 0644), 0);
             fs::create_symlink(outside / "made-by-the-lock", lock);
         }, ELOOP},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, EISDIR},
        {"a FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, ENXIO},
        // Taken read-only where the user may not write it (not for root, who may).
        {"a FIFO nobody may write", [](const fs::path& lock, const fs::path&) {
             ASSERT_EQ(::mkfifo(lock.c_str(), 0444), 0);
         }, ENXIO},
        {"a socket", [](const fs::path& lock, const fs::path&) { BindSocket(lock); }, ENXIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path lock = dir.path() / "Kestrin.lock";
        const fs::path outside = dir.path() / "outside";
        fs::create_directories(outside);
        c.lay(lock, outside);
        const fs::path target = outside / "made-by-the-lock";
        const bool targetWasThere = fs::exists(fs::symlink_status(target));

        const auto result = HoldAtOnce(lock);
        EXPECT_EQ(result.outcome, win32::LockFileOutcome::Failed);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(fs::exists(fs::symlink_status(target)), targetWasThere) << "nothing made where a link points";
        if (fs::is_regular_file(fs::symlink_status(target))) {
            EXPECT_TRUE(FreeForAnotherProcess(target)) << "nothing locked where a link points";
        }
        // Still refused when asked again: a refusal is not remembered as a hold.
        EXPECT_EQ(HoldAtOnce(lock).error, c.error);
    }
}

// A lock file held is held as itself: once another file stands at its name (the old one
// removed and made again, or a link put there, even to the held file), the holder is told so
// and may not take the new one for its own, which another process may lock.
TEST(LockFile, ALockFileNoLongerAtItsNameIsNoLongerHeldThere) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*replace)(const fs::path& lock, const fs::path& elsewhere);
        bool stillHeld;
    };
    const Case cases[] = {
        {"left in place", [](const fs::path&, const fs::path&) {}, true},
        {"removed and made again", [](const fs::path& lock, const fs::path&) {
             fs::remove(lock);
             std::ofstream(lock) << "";
         }, false},
        {"renamed away, another made", [](const fs::path& lock, const fs::path& elsewhere) {
             fs::rename(lock, elsewhere / "moved.lock");
             std::ofstream(lock) << "";
         }, false},
        {"renamed away, a link to it put there", [](const fs::path& lock, const fs::path& elsewhere) {
             fs::rename(lock, elsewhere / "moved.lock");
             fs::create_symlink(elsewhere / "moved.lock", lock);
         }, false},
        {"removed", [](const fs::path& lock, const fs::path&) { fs::remove(lock); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path lock = dir.path() / "TEMP.lock";
        const fs::path elsewhere = dir.path() / "other";
        fs::create_directories(elsewhere);
        ASSERT_EQ(win32::HoldLockFile(win32::WidePath(lock)).outcome, win32::LockFileOutcome::Held);
        c.replace(lock, elsewhere);
        const auto again = win32::HoldLockFile(win32::WidePath(lock));
        if (c.stillHeld) {
            EXPECT_EQ(again.outcome, win32::LockFileOutcome::Held);
            EXPECT_FALSE(FreeForAnotherProcess(lock));
            continue;
        }
        EXPECT_EQ(again.outcome, win32::LockFileOutcome::Failed);
        EXPECT_EQ(again.error, ESTALE);
        if (fs::is_regular_file(fs::symlink_status(lock))) {
            EXPECT_TRUE(FreeForAnotherProcess(lock)) << "the file now at the name is nobody's";
        }
    }
}

TEST(LockFile, ALockFileThatCannotBeOpenedSaysWhy) {
    const TempDir dir;
    const auto result = win32::HoldLockFile(win32::WidePath(dir.path() / "missing" / "Kestrin.lock"));
    EXPECT_EQ(result.outcome, win32::LockFileOutcome::Failed);
    EXPECT_EQ(result.error, ENOENT);
}

// A folder that cannot be opened says nothing of its file system's locks: it is Failed, never
// Unsupported (which alone lets a caller fall back to a lock file), and no file is made.
TEST(LockFile, AFolderThatCannotBeOpenedFailsWithItsCause) {
    const TempDir dir;
    std::filesystem::create_directories(dir.path() / "full");
    std::ofstream(dir.path() / "file") << "";
    EXPECT_EQ(win32::HoldFolderLock(win32::WidePath(dir.path() / "missing")).error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing")) << "a folder lock creates nothing";
    EXPECT_EQ(win32::HoldFolderLock(win32::WidePath(dir.path() / "file")).error, ENOTDIR);

    // No descriptor left.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto exhausted = win32::HoldFolderLock(win32::WidePath(dir.path() / "full"));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(exhausted.outcome, win32::LockFileOutcome::Failed);
    EXPECT_EQ(exhausted.error, EMFILE);
    EXPECT_TRUE(FreeForAnotherProcess(dir.path() / "full"));
    EXPECT_EQ(win32::HoldFolderLock(win32::WidePath(dir.path() / "full")).outcome, win32::LockFileOutcome::Held);
    EXPECT_FALSE(FreeForAnotherProcess(dir.path() / "full"));
}

// A folder held is held as itself: once another folder stands at its path (the old one removed
// and made again, or a link to another put there), the holder is told so and may not take the
// new one for its own, which another process may lock.
TEST(LockFile, AFolderNoLongerAtItsPathIsNoLongerHeldThere) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*replace)(const fs::path& folder, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"removed and made again", [](const fs::path& folder, const fs::path&) {
             fs::remove_all(folder);
             fs::create_directories(folder);
         }},
        {"renamed away, another made", [](const fs::path& folder, const fs::path& elsewhere) {
             fs::rename(folder, elsewhere / "moved");
             fs::create_directories(folder);
         }},
        {"replaced by a link", [](const fs::path& folder, const fs::path& elsewhere) {
             fs::remove_all(folder);
             fs::create_directory_symlink(elsewhere, folder);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path folder = dir.path() / "TEMP";
        const fs::path elsewhere = dir.path() / "other";
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        ASSERT_EQ(win32::HoldFolderLock(win32::WidePath(folder)).outcome, win32::LockFileOutcome::Held);
        c.replace(folder, elsewhere);
        const auto again = win32::HoldFolderLock(win32::WidePath(folder));
        EXPECT_EQ(again.outcome, win32::LockFileOutcome::Failed);
        EXPECT_EQ(again.error, ESTALE);
        EXPECT_TRUE(FreeForAnotherProcess(folder)) << "the folder now at the path is nobody's";
    }
}

// What HoldNewFile meets at the path: nothing (made and held), its own new file again (Held),
// and anything else, which it neither follows nor takes. A file this process holds only as it
// stood (the previous log, or a link or hard link to it) is not another job's: Failed with
// EEXIST, never HeldElsewhere, which would tell the operator of a job that is not there.
TEST(LockFile, ANewFileIsOnlyOneMadeNewAndAnOwnOldOneIsNoOtherJobs) {
    const TempDir dir;
    struct Case {
        const char* name;
        void (*put)(const std::filesystem::path& at, const std::filesystem::path& old);
        win32::LockFileOutcome outcome;
        int error;
    };
    const std::vector<Case> cases = {
        {"nothing yet", [](const std::filesystem::path&, const std::filesystem::path&) {}, win32::LockFileOutcome::Held, 0},
        {"the previous file this process holds",
         [](const std::filesystem::path& at, const std::filesystem::path& old) { std::filesystem::rename(old, at); },
         win32::LockFileOutcome::Failed, EEXIST},
        {"a link to it",
         [](const std::filesystem::path& at, const std::filesystem::path& old) { std::filesystem::create_symlink(old, at); },
         win32::LockFileOutcome::Failed, EEXIST},
        {"a hard link to it",
         [](const std::filesystem::path& at, const std::filesystem::path& old) { std::filesystem::create_hard_link(old, at); },
         win32::LockFileOutcome::Failed, EEXIST},
        {"a file nobody holds",
         [](const std::filesystem::path& at, const std::filesystem::path&) { std::ofstream(at) << "x"; },
         win32::LockFileOutcome::Failed, EEXIST},
        {"a link to nothing",
         [](const std::filesystem::path& at, const std::filesystem::path&) { std::filesystem::create_symlink("gone", at); },
         win32::LockFileOutcome::Failed, EEXIST},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir.path() / std::to_string(n++);
        std::filesystem::create_directories(folder);
        const std::filesystem::path at = folder / "Kestrin.log";
        const std::filesystem::path old = folder / "Kestrin.old";
        std::ofstream(at) << "";
        ASSERT_EQ(win32::HoldFileItself(win32::WidePath(at)).outcome, win32::LockFileOutcome::Held);
        std::filesystem::rename(at, old);
        c.put(at, old);
        const win32::LockFileResult result = win32::HoldNewFile(win32::WidePath(at));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.error);
        if (c.outcome == win32::LockFileOutcome::Held) {
            EXPECT_EQ(win32::HoldNewFile(win32::WidePath(at)).outcome, win32::LockFileOutcome::Held) << "taken again";
            EXPECT_FALSE(FreeForAnotherProcess(at));
        }
    }
}

}  // namespace
