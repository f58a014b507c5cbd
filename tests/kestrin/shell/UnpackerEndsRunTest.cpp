// Whole jobs of both roads whose vehicle archive the machine cannot unpack: its unpacker
// missing or not runnable, killed, or the temporary folder on a full disk. The job tells the
// cause and fails as a failure of its surroundings; only an archive whose content the
// unpacker refused is a damaged one.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DamagedArchive.h"
#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

const DemoRoad* const kRoads[] = {&kDemoDcFlashRoad, &kDemoLegacyRoad};

class UnpackerEnds : public DemoRoadRun {
protected:
    const DemoRoad& RoadOf() const override { return *m_road; }

    void Use(const DemoRoad& road) {
        m_road = &road;
        m_programFolder = road.folder;
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile(road));
        fs::remove(ProgramFolder() / "Kestrin.log");
    }

    fs::path Archive() const {
        return m_dir / "ws" / "Data" / "Fahrzeugdaten" / (win32::WideToUtf8(m_road->job[0]) + "_1.flw");
    }

    // The road's vehicle archive made anew from what it holds and what the change adds; the
    // archive as it was comes back with PutArchiveBack.
    void RepackArchive(const std::function<void(const fs::path& content)>& change, bool stored = false) {
        const fs::path content = m_dir / "archive-content";
        fs::remove_all(content);
        fs::create_directories(content);
        fs::copy_file(Archive(), m_dir / "saved.flw", fs::copy_options::overwrite_existing);
        ASSERT_EQ(win32::RunHidden({Native(Archive()), L"-Directories", L"-Overwrite"}, Native(content)).exitCode, 0);
        change(content);
        const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh";
        std::vector<std::wstring> command = {Native(tool)};
        if (stored) command.push_back(L"--store");
        command.push_back(Native(Archive()));
        command.push_back(Native(content));
        ASSERT_EQ(win32::RunHidden(command, L"").exitCode, 0);
    }

    void PutArchiveBack() const {
        if (fs::exists(m_dir / "saved.flw")) fs::rename(m_dir / "saved.flw", Archive());
    }

    // The job with its stderr apart; what it wrote there.
    std::string RunTellingStderr() const {
        const fs::path err = m_dir / "stderr.txt";
        std::string command = "cd '" + ProgramFolder().string() + "' && ./Kestrin";
        for (const auto& argument : m_road->job) command += " '" + win32::WideToUtf8(argument) + "'";
        command += " >/dev/null 2>'" + err.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return TempDir::read(err);
    }

    // The job failed in its surroundings, told with the cause, changed nothing on the ECU.
    void ExpectSurroundings(const std::string& cause, const std::string& stderrText) const {
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        const std::wstring copy = win32::AnsiToWide(ReportLogCopy(reports[1]));
        const std::wstring told = win32::Utf8ToWide(cause);
        EXPECT_NE(copy.find(told), std::wstring::npos) << win32::WideToUtf8(copy);
        EXPECT_NE(copy.find(L"liegt nicht am Archiv"), std::wstring::npos) << win32::WideToUtf8(copy);
        EXPECT_EQ(copy.find(L"beschädigt"), std::wstring::npos) << win32::WideToUtf8(copy);
        EXPECT_NE(stderrText.find(cause), std::string::npos) << stderrText;
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
    }

    const DemoRoad* m_road = &kDemoDcFlashRoad;
    ScopedEnv m_path{"PATH"};
};

// The unpacker the archive hands itself to, as the machine has it: not there, there but not
// runnable, or ended by a signal (the system's OOM killer, a crash) or interrupted. The
// archive is sound; the job never calls it damaged.
TEST_F(UnpackerEnds, AnUnpackerTheMachineFailsIsToldWithItsCause) {
    struct Case {
        const char* what;
        const char* unzip;   // the unpacker on PATH (a shell script); nullptr: none there
        int mode;
        const char* cause;
    };
    const Case cases[] = {
        {"missing", nullptr, 0, "das Entpackprogramm wurde nicht gefunden (Status 127)"},
        {"not runnable", "exit 0\n", 0644, "das Entpackprogramm konnte nicht ausgeführt werden (Status 126)"},
        {"killed", "kill -KILL $$\n", 0755, "durch das Signal SIGKILL beendet"},
        {"crashed", "kill -SEGV $$\n", 0755, "durch das Signal SIGSEGV beendet"},
        // Info-ZIP's unzip ends so on SIGTERM, SIGINT and SIGHUP.
        {"interrupted", "exit 80\n", 0755, "das Entpacken wurde von außen abgebrochen (Status 80)"},
        {"out of memory", "exit 4\n", 0755, "nicht genug Arbeitsspeicher frei (Status 4)"},
    };
    const std::string pathBefore = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const DemoRoad* road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road->name) + ": " + c.what);
            Use(*road);
            const fs::path bin = m_dir / "bin";
            fs::remove_all(bin);
            fs::create_directories(bin);
            if (c.unzip != nullptr) {
                std::ofstream(bin / "unzip") << "#!/bin/sh\n" << c.unzip;
                fs::permissions(bin / "unzip", static_cast<fs::perms>(c.mode));
            }
            // Only the unpacker's lookup sees this PATH: the archive runs /bin/sh by its path.
            m_path.Set(bin.c_str());
            const std::string stderrText = RunTellingStderr();
            m_path.Set(pathBefore.c_str());
            ExpectSurroundings(c.cause, stderrText);
        }
    }
}

// The temporary folder on a file system too small for what the archive holds (a tmpfs of
// 256 KiB, the archive's copy fits; or one with room for a few files only, so that the
// unpacker's first failure is a folder it cannot create): the unpacker meets the full disk; the
// job says so. The same archive on a folder with room goes well, and one whose content the
// unpacker refuses (a stored file with a wrong CRC) is still a damaged archive.
TEST_F(UnpackerEnds, AFullDiskIsNoDamagedArchiveAndADamagedOneStaysSo) {
    const std::string large(4 << 20, '\0');   // compresses to a few KiB
    struct Full {
        const char* options;
        const char* said;   // what the unpacker said, kept in the log
    };
    const Full fulls[] = {{"size=256k", "write error"}, {"nr_inodes=8", "checkdir error"}};
    for (const DemoRoad* road : kRoads) {
        SCOPED_TRACE(road->name);
        Use(*road);
        RepackArchive([&](const fs::path& content) {
            std::ofstream(content / "Beilage.bin", std::ios::binary) << large;
            for (const char* folder : {"Beilagen/a/b/c/d", "Beilagen/e/f/g/h"}) {
                fs::create_directories(content / folder);
                std::ofstream(content / folder / "x.txt") << "x";
            }
        });
        for (const Full& full : fulls) {
            SCOPED_TRACE(full.options);
            Use(*road);
            fs::create_directories(TempFolder());
            if (::mount("tmpfs", TempFolder().c_str(), "tmpfs", 0, full.options) != 0) {
                PutArchiveBack();
                GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
            }
            const std::string stderrText = RunTellingStderr();
            ::umount2(TempFolder().c_str(), MNT_DETACH);
            // The unpacker names the cause; the job tells it, and keeps what it said.
            ExpectSurroundings("das Entpackprogramm konnte nicht in den Ordner schreiben: No space left on device",
                               stderrText);
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_NE(ReportLogCopy(reports[1]).find(full.said), std::string::npos) << ReportLogCopy(reports[1]);
        }

        Use(*road);
        EXPECT_EQ(Run(road->job), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "") << "the archive itself is sound";
        PutArchiveBack();

        Use(*road);
        const std::string marker = "a stored file whose bytes a bad copy changed";
        // Its entries' names hold the machine's words, which the unpacker lists: they are the
        // archive's, not the machine's.
        RepackArchive(
            [&](const fs::path& content) {
                std::ofstream(content / "Beilage.txt") << marker;
                std::ofstream(content / "No space left on device") << "x";
                std::ofstream(content / "cannot create Permission denied") << "x";
            },
            true);
        ASSERT_TRUE(DamageStoredContent(Archive(), marker));
        EXPECT_EQ(Run(road->job), 0);
        const auto damaged = Reports();
        ASSERT_EQ(damaged.size(), 2u);
        EXPECT_EQ(ReportField(damaged[0], "ReturnCode"), "020000010");
        EXPECT_NE(win32::AnsiToWide(ReportLogCopy(damaged[1])).find(L"ist beschädigt"), std::wstring::npos);
        EXPECT_EQ(Kept(), nlohmann::json::object());
        PutArchiveBack();
    }
}

// A temporary folder on a read-only file system, the job's own folder not there yet: the job
// cannot make it, and says why (the file system is read-only), not that the folder is missing.
TEST_F(UnpackerEnds, AReadOnlyTemporaryFolderIsToldWithItsCause) {
    for (const DemoRoad* road : kRoads) {
        SCOPED_TRACE(road->name);
        Use(*road);
        const fs::path root = TempFolder().parent_path();
        fs::create_directories(root);
        if (::mount("tmpfs", root.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
            GTEST_SKIP() << "no read-only file system can be mounted here: " << std::strerror(errno);
        }
        const std::string stderrText = RunTellingStderr();
        ::umount2(root.c_str(), MNT_DETACH);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        const std::string copy = ReportLogCopy(reports[1]);
        EXPECT_NE(copy.find("Read-only file system"), std::string::npos) << copy;
        EXPECT_EQ(copy.find("No such file or directory"), std::string::npos) << copy;
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
    }
}

}  // namespace
