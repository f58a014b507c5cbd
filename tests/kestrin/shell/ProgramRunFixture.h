#pragma once
// The built program run in a workshop of tools/make-workshop.sh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DemoWorkshopLayout.h"
#include "JobFixture.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "win32/FileName.h"
#include "win32/Process.h"
#include "win32/Profile.h"

namespace fs = std::filesystem;

// Runs the built program in a workshop of tools/make-workshop.sh, as the workshop system
// would: from its own folder, with its drive table, unattended.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_workshopFolder.parent_path().empty()) fs::create_directories(WorkshopRoot().parent_path());
        ASSERT_TRUE(LayOutDemoWorkshop(WorkshopRoot(), KESTRIN_SOURCE_DIR, KESTRIN_BIN_DIR));
        m_drives.Set((WorkshopRoot() / "drives.txt").c_str());
        m_operator.Set("ok");
        m_scale.Set("0");
    }

    // Lossless, also for a folder whose name is no UTF-8.
    static std::wstring Native(const fs::path& path) { return win32::WidePath(path); }

    // The workshop's folder (below m_dir: m_workshopFolder).
    fs::path WorkshopRoot() const { return m_dir.path() / m_workshopFolder; }

    fs::path ProgramFolder() const { return WorkshopRoot() / m_programFolder; }

    void SetIni(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
        WritePrivateProfileString(section, key, value, Native(ProgramFolder() / "Kestrin.ini").c_str());
    }

    // Started from the program folder, or from the folder given.
    int Run(const std::vector<std::wstring>& arguments, const fs::path& from = {}) const {
        std::vector<std::wstring> command = {Native(ProgramFolder() / "Kestrin")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = win32::RunHidden(command, Native(from.empty() ? ProgramFolder() : from));
        EXPECT_TRUE(result.started);
        return result.exitCode;
    }

    std::wstring Log() const { return ReadLogText(ProgramFolder() / "Kestrin.log"); }

    // How a job is started as a child process, beyond its command line: what its starter
    // left it (a limit on the size of its files, signals ignored as under nohup or in the
    // background) and where its status output goes.
    struct ChildStart {
        std::size_t fileLimit = 0;   // 0: none
        // The descriptors the job may hold at once, as under `ulimit -n`; 0: as the test's.
        std::size_t descriptorLimit = 0;
        // As a test that looks at the writes: a write beyond the limit fails with EFBIG. A
        // shell's `ulimit -f` leaves the signal at its default, which ends the process.
        bool fileSizeSignalIgnored = true;
        std::vector<int> ignored;
        // The status dialog's lines and stderr are appended to DialogFile() as it is.
        bool appendOutput = false;
    };

    // Starts the job from its program folder, its status dialog's lines and stderr into
    // DialogFile(); the child's id, or -1.
    pid_t StartChild(const std::vector<std::wstring>& arguments, const ChildStart& start) const {
        std::vector<std::string> texts = {(ProgramFolder() / "Kestrin").string()};
        for (const std::wstring& argument : arguments) texts.push_back(win32::WideToUtf8(argument));
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        const std::string folder = ProgramFolder().string();
        const std::string dialog = DialogFile().string();
        const rlimit limit{static_cast<rlim_t>(start.fileLimit), static_cast<rlim_t>(start.fileLimit)};
        const rlimit descriptors{static_cast<rlim_t>(start.descriptorLimit), static_cast<rlim_t>(start.descriptorLimit)};
        const int flags = O_WRONLY | O_CREAT | (start.appendOutput ? O_APPEND : O_TRUNC);
        // Only async-signal-safe calls between the fork and the exec: the test runs threads.
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(dialog.c_str(), flags, 0644);
            if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(folder.c_str()) != 0) _exit(126);
            signal(SIGXFSZ, start.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
            for (const int each : start.ignored) signal(each, SIG_IGN);
            if (start.fileLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            if (start.descriptorLimit != 0 && setrlimit(RLIMIT_NOFILE, &descriptors) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    // The wait status of the child once it ended.
    static int WaitChild(pid_t child) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    // Runs the job as a process whose files take no more than the given bytes each, as on a
    // disk that fills up: with SIGXFSZ ignored a write beyond fails with EFBIG, and what fits
    // stays. The status dialog's lines and stderr go to DialogFile().
    void RunLimited(std::size_t bytes, const std::vector<std::wstring>& arguments) const {
        ChildStart start;
        start.fileLimit = bytes;
        const pid_t child = StartChild(arguments, start);
        ASSERT_GE(child, 0);
        const int status = WaitChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    fs::path DialogFile() const { return m_dir / "dialog.txt"; }

    // Lays the demo vehicle's data on the hard disk again, changed: unpacks its DC-flash data
    // file into a folder, lets the change work on that folder (the data-version folders with
    // the ECU descriptions, the parameter list) and packs both archives anew.
    void ChangeVehicleData(const std::function<void(const fs::path& content)>& change) const {
        UnpackedVehicleData data;
        UnpackVehicleData(data);
        if (::testing::Test::HasFatalFailure()) return;
        change(data.content);
        Pack(data.vehicle / "pro" / data.pro.filename(), data.content);
        Pack(WorkshopRoot() / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw", data.vehicle);
    }

    // The demo vehicle's DC-flash data file (pro), its files unpacked anew into content, and an
    // empty vehicle archive's content (vehicle, with its folder "pro") to pack the data file into.
    struct UnpackedVehicleData {
        fs::path pro, content, vehicle;
    };
    void UnpackVehicleData(UnpackedVehicleData& data) const {
        const fs::path online = WorkshopRoot() / "Data" / "Online" / "XQW66660123456789";
        ASSERT_TRUE(fs::is_directory(online));
        data.pro = fs::directory_iterator(online)->path();
        data.content = m_dir / "pro-content";
        data.vehicle = m_dir / "flw-content";
        fs::remove_all(data.content);
        fs::remove_all(data.vehicle);
        fs::create_directories(data.content);
        fs::create_directories(data.vehicle / "pro");
        ASSERT_EQ(win32::RunHidden({Native(data.pro), L"-Directories", L"-Overwrite"}, Native(data.content)).exitCode, 0);
    }

    static void Pack(const fs::path& archive, const fs::path& folder) {
        const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh";
        ASSERT_EQ(win32::RunHidden({Native(tool), Native(archive), Native(folder)}, L"").exitCode, 0);
    }

    std::vector<std::string> Reports() const { return ReadReports(ProgramFolder() / "Outbox"); }

    TempDir m_dir;
    // Where the workshop stands below m_dir; a test may place it deeper before SetUp.
    fs::path m_workshopFolder = "ws";
    // The program folder of the job: "Kestrin" (DC-flash) or "KestrinLegacy" (legacy download).
    std::string m_programFolder = "Kestrin";
    ScopedEnv m_drives{"KESTRIN_DRIVES"};
    ScopedEnv m_operator{"KESTRIN_OPERATOR"};
    ScopedEnv m_scale{"KESTRIN_WAIT_SCALE"};
};

