#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ScopedWaitRecord.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "kestrin/shell/Tools.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/LastError.h"

namespace {

// A runnable shell script of the body in the folder, as the first of the arguments.
CStringArray Script(const TempDir& dir, const std::string& body) {
    const auto script = dir.write("tool", "#!/bin/sh\n" + body);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    CStringArray arguments;
    arguments.Add(CString(win32::Utf8ToWide(script.string())));
    return arguments;
}

// The tick count also counts the waits that the wait scale skipped.
TEST(ExecuteModuleWait, AProgramThatStartsReturnsItsExitCodeAfterThePause) {
    Watchdog watchdog;
    TempDir dir;
    CStringArray arguments = Script(dir, "echo unpacked > \"$2\"\nexit 3\n");
    arguments.Add(L"-Directories");
    arguments.Add(L"result.txt");

    const DWORD before = GetTickCount();
    EXPECT_EQ(CTools::ExecuteModuleWait(arguments, CString(win32::Utf8ToWide(dir.path().string()))), 3);
    EXPECT_GE(GetTickCount() - before, 5000u);
    EXPECT_EQ(TempDir::read(dir / "result.txt"), "unpacked\n");
}

TEST(ExecuteModuleWait, AProgramThatCannotStartFailsAtOnceWithoutThePause) {
    Watchdog watchdog;
    TempDir dir;
    CStringArray arguments;
    arguments.Add(CString(win32::Utf8ToWide((dir / "missing").string())));
    ScopedWaitRecord waits;
    EXPECT_EQ(CTools::ExecuteModuleWait(arguments, L""), -1);
    EXPECT_EQ(waits.Waits(), std::vector<DWORD>{}) << "no pause";
    EXPECT_EQ(win32::GetLastError(), static_cast<DWORD>(ENOENT));
}

// A program that waits for something that never comes (an unpacker asking for a password)
// is stopped at its time limit, scaled like every wait, and its end is not waited for again.
TEST(ExecuteModuleWait, AProgramThatDoesNotEndIsStopped) {
    Watchdog watchdog;
    TempDir dir;
    const CStringArray arguments = Script(dir, "exec sleep 60\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CTools::ExecuteModuleWait(arguments, L""), CTools::kStopped);
    // Stopped at its limit (a second at wait scale 0), long before it would have ended by itself
    // (60 s): the room is for a machine busy with other work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(win32::GetLastError(), static_cast<DWORD>(ETIMEDOUT));
}

}  // namespace
