#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>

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

}  // namespace
