/*
 * Tests GetModuleFileName as a Windows-style call: with a null module it writes the running
 * program's path, or the path given to SetProgramPathForTesting while one is set, and returns the
 * number of characters written. A path that does not fit is cut. Other modules and empty buffers
 * are refused with 0. The fixture's TearDown clears the test path, so no test leaves it set for
 * the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "win32/FileName.h"
#include "win32/Module.h"

namespace {

class ModuleTest : public ::testing::Test {
protected:
    void TearDown() override { win32::SetProgramPathForTesting({}); }
};

TEST_F(ModuleTest, ReportsTheRunningProgram) {
    wchar_t buffer[4096] = {};
    const DWORD length = GetModuleFileName(nullptr, buffer, 4096);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::wstring(buffer).size(), length);
    EXPECT_TRUE(std::filesystem::equivalent(win32::NativePath(buffer), "/proc/self/exe"));
}

TEST_F(ModuleTest, TestPathReplacesTheProgramUntilCleared) {
    win32::SetProgramPathForTesting(L"/opt/werkstatt/Programme/Kestrin");
    wchar_t buffer[128] = {};
    // The path has 32 characters, and the count excludes the terminating zero.
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, 128), 32u);
    EXPECT_STREQ(buffer, L"/opt/werkstatt/Programme/Kestrin");

    win32::SetProgramPathForTesting({});
    GetModuleFileName(nullptr, buffer, 128);
    EXPECT_STRNE(buffer, L"/opt/werkstatt/Programme/Kestrin");
}

TEST_F(ModuleTest, PathThatDoesNotFitIsCutAndReportedAsCut) {
    win32::SetProgramPathForTesting(L"/opt/Kestrin");
    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Twelve characters into eight slots: seven characters and a zero are written. The return
    // equals the buffer size, which is how a cut is told apart from a path that fits.
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, 8), 8u);
    EXPECT_STREQ(buffer, L"/opt/Ke");
    // Exactly fitting: the path and its zero.
    wchar_t exact[13];
    // Thirteen slots hold the twelve characters and the zero, so 12 comes back, below the size,
    // and nothing is cut.
    EXPECT_EQ(GetModuleFileName(nullptr, exact, 13), 12u);
    EXPECT_STREQ(exact, L"/opt/Kestrin");
}

TEST_F(ModuleTest, OtherModulesAndEmptyBuffersAreRefused) {
    wchar_t buffer[16] = {};
    int other = 0;
    // Any non-null module handle is refused, since only the program itself is known.
    EXPECT_EQ(GetModuleFileName(&other, buffer, 16), 0u);
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, 0), 0u);
    EXPECT_EQ(GetModuleFileName(nullptr, nullptr, 16), 0u);
}

}  // namespace
