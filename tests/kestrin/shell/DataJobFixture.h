#pragma once
// A job whose vehicle data lie on drives and in folders laid out in the test's temporary
// folder: the drives named by KESTRIN_DRIVES, real self-extracting archives made by
// tools/make-archive.sh, a fixed clock for the best-before dates, and the program folder as
// the current directory, as the environment leaves it.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JobFixture.h"
#include "ScopedEnv.h"
#include "Watchdog.h"
#include "win32/Clock.h"
#include "win32/Process.h"
#include "win32/Profile.h"

// The FIN of the jobs' vehicle data.
inline constexpr const char* kFin = "XQW66660123456789";

class DataJobFixture : public JobFixture {
protected:
    // 2024-03-01 12:00:00 UTC.
    static constexpr std::time_t kNow = 1709294400;
    static constexpr std::time_t kDay = 86400;

    struct File {
        std::string content;
        std::time_t written = kNow - kDay;
    };
    using Files = std::map<std::string, File>;
    // Links by name, each with the path it points to.
    using Links = std::map<std::string, std::string>;

    void SetUp() override {
        JobFixture::SetUp();
        m_before = std::filesystem::current_path();
        win32::SetClockForTesting([] { return kNow; });
        CKestrinApp& app = theApp;
        std::filesystem::create_directories(m_dir / "temp");
        std::filesystem::current_path(m_dir.path());
        app.m_bMhdCheck = 1;
        app.m_nDebugLevel = 4;
        app.m_sRuntimeVersion = L"3.2.1";
        app.m_sVin = L"XQW66660123456789";
        app.m_sEcuName = L"MCM21T";
        Drives("fixed " + (m_dir / "c").string() + "\n");
        std::filesystem::create_directories(m_dir / "c");
    }

    void TearDown() override {
        std::filesystem::current_path(m_before);
        win32::SetClockForTesting({});
        JobFixture::TearDown();
    }

    // A fresh job in the same folder for the next case of a table: what the last case laid out,
    // its log and its reports are gone.
    void NextCase() {
        TearDown();
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            if (entry.path().filename() != "thesaurus") std::filesystem::remove_all(entry.path());
        }
        SetUp();
    }

    // The job's drives, "<kind> <mount point>" lines.
    void Drives(const std::string& table) { m_drives.Set(m_dir.write("drives.txt", table).c_str()); }

    void ProgramSetting(const wchar_t* section, const wchar_t* key, const std::filesystem::path& value) {
        WritePrivateProfileString(section, key, Wide(value), theApp.m_sAppIniPath);
    }

    // Writes files below a folder, each with its last-write time.
    void Lay(const std::filesystem::path& folder, const Files& files) {
        for (const auto& [name, file] : files) {
            const auto path = folder / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << file.content;
            SetWritten(path, file.written);
        }
    }

    // Any time the file system keeps, also one that the library's file clock cannot hold.
    static void SetWritten(const std::filesystem::path& path, std::time_t written) {
        const timespec times[2] = {{written, 0}, {written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // A self-extracting archive of the files and links, made by the project's generator; with
    // `stored`, the files are stored as they are (tools/make-archive.sh --store).
    std::filesystem::path Archive(const std::filesystem::path& archive, const Files& files, const Links& links = {},
                                  bool stored = false) {
        const auto staging = m_dir / ("staging-" + std::to_string(++m_archives));
        std::filesystem::create_directories(staging);
        Lay(staging, files);
        for (const auto& [name, target] : links) std::filesystem::create_symlink(target, staging / name);
        std::filesystem::create_directories(archive.parent_path());
        std::vector<std::wstring> command = {Wide(std::filesystem::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh").str()};
        if (stored) command.push_back(L"--store");
        command.push_back(Wide(archive).str());
        command.push_back(Wide(staging).str());
        const auto result = win32::RunHidden(command, L"");
        EXPECT_TRUE(result.started && result.exitCode == 0) << "make-archive.sh " << archive;
        std::filesystem::remove_all(staging);
        return archive;
    }

    struct Failure {
        const char* name;
        std::function<void()> layout;
        const char* code;        // of the first report
        std::wstring logged;     // a text the log must hold
    };
    // Runs the operation on each failure's layout, a fresh job each: the operation ends the job
    // with 0 and both reports, the first with the failure's code; then the extra checks.
    void ExpectFailures(const std::vector<Failure>& failures, const std::function<int()>& operation,
                        const std::function<void()>& extraChecks = {}) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(failure.name);
            NextCase();
            failure.layout();
            EXPECT_EQ(operation(), 0);
            EXPECT_EQ(SentReturnCode(), failure.code);
            EXPECT_EQ(Reports().size(), 2u);
            EXPECT_NE(LogText().find(failure.logged), std::wstring::npos) << win32::WideToUtf8(LogText());
            if (extraChecks) extraChecks();
        }
    }

    // The return code of the first report; "(none)" when no report was sent.
    std::string SentReturnCode() const {
        const auto reports = Reports();
        return reports.empty() ? std::string("(none)") : Field(reports.front(), "ReturnCode");
    }

    std::filesystem::path Temp(std::string_view name) const { return m_dir / "temp" / name; }

    // Tables of cases that build and run real archives take a while on a loaded machine.
    Watchdog m_watchdog;
    ScopedEnv m_drives{"KESTRIN_DRIVES"};
    std::filesystem::path m_before;
    int m_archives = 0;
};
