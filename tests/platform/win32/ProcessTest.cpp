/*
 * Tests RunHidden, which starts a program from an argument vector in a given folder and reports
 * whether it started, its exit code, an errno-style error and whether a time limit stopped it. It
 * also tests the LastError calls. Each test runs under a Watchdog in its own TempDir. Script
 * writes the shell scripts that stand in for programs and record what they saw into files, which
 * the tests then read back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <unistd.h>

#include "TempDir.h"
#include "Watchdog.h"
#include "win32/CodePage.h"
#include "win32/LastError.h"
#include "win32/Process.h"

namespace {

// The path's narrow string is taken as UTF-8.
std::wstring Wide(const std::filesystem::path& path) { return win32::Utf8ToWide(path.string()); }

// Setting only owner_all replaces the other permission bits. The script can then be executed
// directly, with its shebang line choosing the shell.
std::filesystem::path Script(const TempDir& dir, const std::string& name, const std::string& body) {
    auto file = dir.write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

TEST(RunHidden, RunsInTheFolderWithTheArgumentsAsTheyStandAndReturnsTheExitCode) {
    Watchdog watchdog;
    TempDir dir;
    // The space in the folder name checks that the folder is used whole.
    const auto work = dir / "work folder";
    std::filesystem::create_directories(work);
    const std::string out = (dir / "out.txt").string();
    const auto script =
        Script(dir, "tool", "pwd -P > '" + out + "'\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" + out + "'\nexit 7\n");

    // These arguments hold a semicolon, a command substitution and a glob, which would all act if
    // they went through a shell. The script echoes each one in brackets, so they must arrive
    // unchanged, one argument each, and no "injected" file may appear.
    const auto result = win32::RunHidden(
        {Wide(script), L"-Directories", L"a b; touch injected", L"$(touch injected)", L"*"}, Wide(work));

    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 7);
    // Both pwd -P and canonical resolve links, so the folder is compared in its real form.
    EXPECT_EQ(TempDir::read(dir / "out.txt"),
              std::filesystem::canonical(work).string() + "\n[-Directories]\n[a b; touch injected]\n[$(touch injected)]\n[*]\n");
    EXPECT_FALSE(std::filesystem::exists(work / "injected"));
}

TEST(RunHidden, AProgramThatCannotStartFailsAtOnce) {
    Watchdog watchdog;
    TempDir dir;
    const auto plain = dir.write("not-executable", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto runnable = Script(dir, "tool", "exit 0\n");
    struct Case {
        const char* what;
        std::wstring program;
        std::wstring folder;
        int error;
    };
    // Each failure is caught before any program runs: started is false, exitCode is -1 and error
    // holds the errno value.
    const Case cases[] = {
        {"missing program", Wide(dir / "missing"), L"", ENOENT},
        {"not executable", Wide(plain), L"", EACCES},
        {"folder not there", Wide(runnable), Wide(dir / "no-such-folder"), ENOENT},
        {"empty argument vector", L"", L"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty program string in the table stands for calling RunHidden with an empty vector.
        const auto result = c.program.empty() ? win32::RunHidden({}, c.folder) : win32::RunHidden({c.program}, c.folder);
        EXPECT_FALSE(result.started);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(RunHidden, TheProgramGetsNoTerminalAndNoneOfTheCallersFiles) {
    Watchdog watchdog;
    TempDir dir;
    // A file the caller holds open without close-on-exec, as the log is.
    const auto held = dir.write("held.txt", "x");
    FILE* file = std::fopen(held.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // 77 matches the descriptor the script asks about. dup2 does not set close-on-exec, so the
    // child would inherit it unless RunHidden closes it.
    constexpr int kHeldFd = 77;
    ASSERT_EQ(dup2(fileno(file), kHeldFd), kHeldFd);
    const auto out = dir / "fds.txt";
    // The shell's own descriptors, looked at from outside its redirections.
    const auto script = Script(dir, "tool",
                               "fds=\"$(for fd in 0 1 2 77; do readlink /proc/$$/fd/$fd; done)\"\n"
                               "echo \"$fds\" > '" + out.string() + "'\n");

    const auto result = win32::RunHidden({Wide(script)}, L"");
    close(kHeldFd);
    std::fclose(file);

    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    // Four descriptors are asked for but only three lines are expected. readlink prints nothing
    // for the closed descriptor 77, and the command substitution drops the trailing newlines.
    EXPECT_EQ(TempDir::read(out), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(RunHidden, AProgramEndedByASignalReportsItAsTheShellDoes) {
    Watchdog watchdog;
    TempDir dir;
    const auto script = Script(dir, "tool", "kill -9 $$\n");
    const auto result = win32::RunHidden({Wide(script)}, L"");
    EXPECT_TRUE(result.started);
    // SIGKILL is signal 9, so 128 + 9 = 137, the shell's $? for such an end.
    EXPECT_EQ(result.exitCode, 128 + 9);
}

// A caller started with SIGCHLD ignored (a starter may leave it so across exec) would have its
// children reaped by the system and never learn how they ended.
TEST(RunHidden, ACallerThatIgnoresChildSignalsStillGetsTheExitCode) {
    Watchdog watchdog;
    TempDir dir;
    const auto script = Script(dir, "tool", "exit 2\n");
    // The old disposition is kept so it can be restored after the loop.
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &before), 0);
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "with a time limit" : "without a time limit");
        // Set before each run, so the run with a limit and the run without one both start with
        // SIGCHLD ignored.
        ASSERT_NE(std::signal(SIGCHLD, SIG_IGN), SIG_ERR);
        const auto result = limited ? win32::RunHidden({Wide(script)}, L"", std::chrono::seconds(30))
                                    : win32::RunHidden({Wide(script)}, L"");
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.exitCode, 2);
    }
    ::sigaction(SIGCHLD, &before, nullptr);
}

// A program that outlives its time limit is killed with what it started, and said to be
// stopped; one that ends in time is not.
TEST(RunHidden, AProgramPastItsTimeLimitIsStoppedWithItsChildren) {
    Watchdog watchdog;
    TempDir dir;
    const auto pidFile = dir / "child.pid";
    // The background sleep is the grandchild. Its pid goes to a file, and wait keeps the script
    // alive until the limit ends it.
    const auto script = Script(dir, "tool", "sleep 60 &\necho $! > '" + pidFile.string() + "'\nwait\n");
    const auto start = std::chrono::steady_clock::now();
    const auto result = win32::RunHidden({Wide(script)}, L"", std::chrono::milliseconds(300));
    // Ended by its limit, long before the program would have ended by itself (60 s): the room
    // is for a machine busy with other work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.stopped);
    // A stopped program reports the SIGKILL status, 137.
    EXPECT_EQ(result.exitCode, 128 + 9);
    const pid_t grandchild = std::stoi(TempDir::read(pidFile));
    // The killed grandchild is a zombie until init reaps it; it no longer runs either way.
    bool running = ::kill(grandchild, 0) == 0;
    // The loop checks for up to 200 × 10 ms = 2 s. The three reads take the pid, the command name
    // and the state field. A missing stat file leaves the state empty, which counts as not
    // running.
    for (int i = 0; running && i < 200; ++i) {
        std::string state;
        std::ifstream(std::filesystem::path("/proc") / std::to_string(grandchild) / "stat") >> state >> state >> state;
        running = !state.empty() && state != "Z";
        if (running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(running) << "the program's own child still runs";

    // A program that ends well inside its limit keeps its own exit code and is not marked stopped.
    const auto quick = win32::RunHidden({Wide(Script(dir, "quick", "exit 4\n"))}, L"", std::chrono::seconds(30));
    EXPECT_FALSE(quick.stopped);
    EXPECT_EQ(quick.exitCode, 4);
}

TEST(LastError, KeepsTheCodeAndHasTheSystemsText) {
    // The codes are errno values, and GetLastError returns the stored one as a DWORD.
    win32::SetLastError(ENOENT);
    EXPECT_EQ(win32::GetLastError(), static_cast<DWORD>(ENOENT));
    EXPECT_FALSE(win32::SystemErrorText(ENOENT).empty());
    EXPECT_NE(win32::SystemErrorText(ENOENT), win32::SystemErrorText(EACCES));
}

}  // namespace
