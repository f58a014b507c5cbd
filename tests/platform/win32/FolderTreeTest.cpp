#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DeepNest.h"
#include "TempDir.h"
#include "Undeletable.h"
#include "Watchdog.h"
#include "win32/FolderTree.h"

namespace {

namespace fs = std::filesystem;

// The folder that holds the file of a nest, opened from open folder to open folder; -1 when
// a step fails.
int OpenNestFolder(const fs::path& top, const fs::path& file) {
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& part : file.parent_path()) {
        if (folder < 0) break;
        const int inner = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    return folder;
}

// A nest far deeper than a path can name, and more levels than the walk keeps open, with a
// link to a folder outside and a folder that allows only reading at the bottom.
class DeepTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_top = m_dir / "temp";
        fs::create_directories(m_top);
        m_dir.write("outside/keep.txt", "not the tree's");
        m_nest = MakeNest(m_top, 300, 30);
        ASSERT_FALSE(m_nest.empty());
        ASSERT_GT((m_top / m_nest).string().size(), static_cast<std::size_t>(PATH_MAX));
        const int bottom = OpenNestFolder(m_top, m_nest);
        ASSERT_GE(bottom, 0);
        ASSERT_EQ(::symlinkat((m_dir / "outside").c_str(), bottom, "verweis"), 0);
        ASSERT_EQ(::mkdirat(bottom, "nur-lesen", 0755), 0);
        const int readOnly = ::openat(bottom, "nur-lesen", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        const int file = ::openat(readOnly, "datei", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        ASSERT_EQ(::fchmod(readOnly, 0500), 0);
        ::close(readOnly);
        ::close(bottom);
        fs::create_directory_symlink(m_dir / "outside", m_top / "oben");
        m_dir.write("temp/flach.txt", "x");
    }
    // The test folder's own removal goes by whole paths.
    void TearDown() override { win32::EmptyFolderTree(m_top); }

    Watchdog m_watchdog;
    TempDir m_dir;
    fs::path m_top;
    fs::path m_nest;
};

TEST_F(DeepTree, EmptyingRemovesEverythingAtAnyDepthAndFollowsNoLink) {
    EXPECT_TRUE(win32::EmptyFolderTree(m_top).empty());
    EXPECT_TRUE(fs::is_directory(m_top));
    EXPECT_TRUE(fs::is_empty(m_top));
    EXPECT_EQ(TempDir::read(m_dir / "outside/keep.txt"), "not the tree's");
}

TEST_F(DeepTree, EveryLinkIsFoundAndRemovedAndNothingElse) {
    const win32::LinksRemoved removed = win32::RemoveLinksBelow(m_top);
    EXPECT_TRUE(removed.unread.empty());
    std::vector<fs::path> expected = {m_top / "oben", m_top / m_nest.parent_path() / "verweis"};
    std::vector<fs::path> links = removed.links;
    std::sort(expected.begin(), expected.end());
    std::sort(links.begin(), links.end());
    EXPECT_TRUE(links == expected) << links.size() << " links";
    const int bottom = OpenNestFolder(m_top, m_nest);
    ASSERT_GE(bottom, 0);
    struct stat st {};
    EXPECT_EQ(::fstatat(bottom, "verweis", &st, AT_SYMLINK_NOFOLLOW), -1);
    EXPECT_EQ(::fstatat(bottom, "tief.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    ::close(bottom);
    EXPECT_TRUE(fs::exists(m_top / "flach.txt"));
    EXPECT_EQ(TempDir::read(m_dir / "outside/keep.txt"), "not the tree's");
}

// What cannot be removed is named, and the folders that hold it are not named again.
TEST(FolderTree, WhatCannotBeRemovedIsReturnedAndTheRestGoes) {
    TempDir dir;
    const fs::path kept = dir.write("temp/a/b/keep", "held");
    dir.write("temp/a/b/frei", "goes");
    dir.write("temp/frei", "goes");
    const Undeletable held(kept);
    if (!held.held()) GTEST_SKIP() << "only root can keep a file from being deleted here";
    const std::vector<win32::EntryLeft> left = win32::EmptyFolderTree(dir / "temp");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, kept);
    EXPECT_FALSE(left[0].folder);
    EXPECT_EQ(left[0].error, EPERM);
    EXPECT_FALSE(fs::exists(dir / "temp/a/b/frei"));
    EXPECT_FALSE(fs::exists(dir / "temp/frei"));
}

// A top that is no folder of its own is not walked; one that is not there holds nothing.
TEST(FolderTree, ALinkAsTheTopIsNotWalkedAndAMissingTopHoldsNothing) {
    TempDir dir;
    dir.write("outside/keep.txt", "not the tree's");
    fs::create_directory_symlink(dir / "outside", dir / "temp");
    const std::vector<win32::EntryLeft> left = win32::EmptyFolderTree(dir / "temp");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, dir / "temp");
    EXPECT_TRUE(left[0].folder);
    EXPECT_FALSE(win32::RemoveLinksBelow(dir / "temp").unread.empty());
    EXPECT_EQ(TempDir::read(dir / "outside/keep.txt"), "not the tree's");

    EXPECT_TRUE(win32::EmptyFolderTree(dir / "missing").empty());
    EXPECT_TRUE(win32::RemoveLinksBelow(dir / "missing").unread.empty());
}

}  // namespace
