#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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

// A folder's lock is the folder's own: another process meets it through a link to the folder,
// and nothing removed from or put into the folder frees it.
TEST(LockFile, AFolderIsLockedAsItselfHoweverItIsReached) {
    const TempDir dir;
    const std::filesystem::path folder = dir.path() / "Pr\xC3\xBC" "fstand";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(folder, dir.path() / "link");
    std::ofstream(folder / "Kestrin.lock") << "";

    EXPECT_EQ(win32::HoldLockFile(win32::WidePath(folder)).outcome, win32::LockFileOutcome::Held);
    std::filesystem::remove(folder / "Kestrin.lock");
    std::filesystem::create_directory(folder / "Kestrin.lock");
    EXPECT_FALSE(FreeForAnotherProcess(folder));
    EXPECT_FALSE(FreeForAnotherProcess(dir.path() / "link"));
    EXPECT_TRUE(FreeForAnotherProcess(dir.path())) << "the folder above is not locked";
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

}  // namespace
