// The log a job holds is the file it opens: its path is resolved once, with its folders and
// name in whatever letter case they stand on disk, and that file is held before anything
// moves. A path that names anything but a plain file (or nothing yet) is refused before
// anything moves. A start refused because another job holds its log or its program folder
// sends its reports where that station's reports go: beside the log its settings name.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

class LogHoldRun : public DemoRoadRun {
protected:
    fs::path Shop() const { return m_dir / "ws"; }
    fs::path Copy() const { return Shop() / "KestrinCopy"; }

    void SetIn(const fs::path& folder, const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
        WritePrivateProfileString(section, key, value, Native(folder / "Kestrin.ini").c_str());
    }

    // A copy of the program folder, a station of its own with its own temporary folder.
    void MakeCopy() const {
        fs::remove_all(Copy());
        fs::copy(ProgramFolder(), Copy(), fs::copy_options::recursive);
        SetIn(Copy(), L"FILES", L"TempPath", L"KestrinCopy");
    }


    // The job of the folder runs, held at its second runtime call while `meanwhile` runs.
    template <typename Meanwhile>
    void RunWhileHeld(const fs::path& folder, const Meanwhile& meanwhile) {
        ScopedEnv stopAt{"KESTRIN_SIM_SIGNAL_AT"};
        stopAt.Set(("2:" + std::to_string(SIGSTOP)).c_str());
        const std::string before = m_programFolder;
        m_programFolder = folder.filename().string();
        const pid_t job = StartChild(kDemoJob, ChildStart{});
        m_programFolder = before;
        ASSERT_GT(job, 0);
        int status = 0;
        ASSERT_EQ(waitpid(job, &status, WUNTRACED), job);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the job ended before its second runtime call";
        meanwhile();
        for (;;) {
            kill(job, SIGCONT);
            ASSERT_EQ(waitpid(job, &status, WUNTRACED), job);
            if (!WIFSTOPPED(status)) break;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

// [FILES] LogFile in any letter case of its folders and name, with or without a log there
// yet: the job holds the file it opens, so a station that logs to it by the workshop system's
// ini is refused while it runs (and the other way round), moves nothing of it, and sends its
// reports beside that log.
TEST_F(LogHoldRun, EverySpellingOfTheLogMeetsTheHoldOfTheFileOpened) {
    MakeCopy();
    const fs::path folder = Shop() / "Veld" / "Log" / "KestrinLegacy";
    SetIn(Copy(), L"LOG", L"LoggingByHarvelInf", L"1");
    SetIn(Copy(), L"LOG", L"LogFileFolder", L"KestrinLegacy");
    SetIn(Copy(), L"LOG", L"LogFileName", L"Kestrin.log");
    struct Case {
        const wchar_t* logFile;   // the original folder's [FILES] LogFile
        const char* onDisk;       // the log there before the jobs; nullptr: none
        bool copyFirst;           // the station by the workshop system's ini runs, the other is refused
    };
    const std::vector<Case> cases = {
        {L"..\\VELD\\Log\\kestrinlegacy\\Kestrin.log", nullptr, false},
        {L"..\\VELD\\Log\\kestrinlegacy\\Kestrin.log", nullptr, true},
        {L"..\\veld\\LOG\\KESTRINLEGACY\\kestrin.LOG", "Kestrin.log", false},
        {L"..\\Veld\\Log\\KestrinLegacy\\KESTRIN.LOG", nullptr, false},
        {L"../vELD/lOG/kESTRINlEGACY/Kestrin.log", "kestrin.log", true},
    };
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.logFile) + (c.onDisk ? std::string(" over ") + c.onDisk : " over nothing") +
                     (c.copyFirst ? ", the copy first" : ", the original first"));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const fs::path& left : {ProgramFolder() / "Outbox", Copy() / "Outbox", ProgramFolder() / "Kestrin.log"}) {
            fs::remove_all(left);
        }
        fs::remove(StateFile());
        if (c.onDisk) std::ofstream(folder / c.onDisk, std::ios::binary) << earlier;
        SetIni(L"FILES", L"LogFile", c.logFile);
        const std::set<std::string> shop = Names(Shop());
        const std::set<std::string> veld = Names(Shop() / "Veld");
        const std::set<std::string> logs = Names(Shop() / "Veld" / "Log");

        const fs::path running = c.copyFirst ? Copy() : ProgramFolder();
        const fs::path refused = c.copyFirst ? ProgramFolder() : Copy();
        RunWhileHeld(running, [&] {
            const std::set<std::string> before = Names(folder);
            std::string contents;
            for (const auto& name : before) contents += TempDir::read(folder / name);
            const std::string told = RunDemoJobIn(refused);
            EXPECT_NE(told.find("schreibt bereits ein anderer Auftrag"), std::string::npos) << told;
            std::set<std::string> after = Names(folder);
            after.erase("Outbox");
            EXPECT_EQ(after, before) << "the refused start made or moved a file beside the log";
            std::string now;
            for (const auto& name : before) now += TempDir::read(folder / name);
            EXPECT_EQ(now, contents) << "the refused start wrote into the running job's log or its backup";
        });

        // One log, in the folder as it stands, in the spelling of the one there before (or the
        // running job's own); no folder made in another spelling.
        EXPECT_EQ(Names(Shop()), shop);
        EXPECT_EQ(Names(Shop() / "Veld"), veld);
        EXPECT_EQ(Names(Shop() / "Veld" / "Log"), logs);
        std::vector<fs::path> logFiles;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && (name.ends_with(".log") || name.ends_with(".LOG"))) logFiles.push_back(entry.path());
        }
        ASSERT_EQ(logFiles.size(), 1u);
        if (c.onDisk) {
            EXPECT_EQ(logFiles[0].filename(), c.onDisk);
            const std::string name = c.onDisk;
            EXPECT_EQ(TempDir::read(folder / (name.substr(0, name.size() - 3) + "old")), earlier);
        }
        const std::wstring log = ReadLogText(logFiles[0]);
        EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_EQ(log.find(L"schreibt bereits"), std::wstring::npos);

        // Both stations' reports where their logs' reports go.
        ExpectOneJobAndOneRefusal(ReadReports(folder / "Outbox"));
        EXPECT_FALSE(fs::exists(ProgramFolder() / "Outbox"));
        EXPECT_FALSE(fs::exists(Copy() / "Outbox"));
    }
    SetIni(L"FILES", L"LogFile", nullptr);
}

// What stands at the log's path when the start is refused, and whether it is still so after.
struct Standing {
    fs::file_type type;
    fs::path target;   // of a link
    dev_t device = 0;  // of a device
    std::set<std::string> holds;   // of a folder
};

Standing Look(const fs::path& path) {
    Standing standing{fs::symlink_status(path).type(), {}, 0, {}};
    if (standing.type == fs::file_type::symlink) standing.target = fs::read_symlink(path);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) standing.device = info.st_rdev;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::directory_iterator(path)) standing.holds.insert(entry.path().filename().string());
    }
    return standing;
}

// A log path that names a FIFO, a folder, a device or a link to one of them: the start is
// refused before anything moves (no backup, no new file, nothing followed or waited on), told
// with what stands there, and its two reports go to the outbox the ini names.
TEST_F(LogHoldRun, ALogPathThatNamesNoPlainFileIsRefusedBeforeAnythingMoves) {
    const fs::path odd = Shop() / "Odd";
    const fs::path outbox = Shop() / "StationOutbox";
    SetIni(L"FennikHarvel", L"OutboxFolder", Native(outbox).c_str());
    struct Case {
        const char* name;
        const char* told;
        // Lays out what stands at the log's path; the path the ini names.
        fs::path (*make)(const fs::path& odd);
    };
    const std::vector<Case> cases = {
        {"fifo", "eine benannte Pipe",
         [](const fs::path& at) {
             EXPECT_EQ(mkfifo((at / "Kestrin.log").c_str(), 0644), 0);
             return at / "Kestrin.log";
         }},
        {"folder", "ein Ordner",
         [](const fs::path& at) {
             fs::create_directories(at / "Kestrin.log");
             std::ofstream(at / "Kestrin.log" / "kept.txt") << "kept";
             return at / "KESTRIN.LOG";
         }},
        {"link to a device", "ein Gerät",
         [](const fs::path& at) {
             fs::create_symlink("/dev/null", at / "Kestrin.log");
             return at / "Kestrin.log";
         }},
        {"link to a folder", "ein Ordner",
         [](const fs::path& at) {
             fs::create_directories(at / "elsewhere");
             std::ofstream(at / "elsewhere" / "kept.txt") << "kept";
             fs::create_directory_symlink(at / "elsewhere", at / "Kestrin.log");
             return at / "kestrin.log";
         }},
        // A device of its own where one can be made; else the system's, which only the root could
        // move.
        {"device", "ein Gerät",
         [](const fs::path& at) {
             if (geteuid() == 0 && mknod((at / "Kestrin.log").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
                 return at / "Kestrin.log";
             }
             return fs::path("/dev/null");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(odd);
        fs::remove_all(outbox);
        fs::create_directories(odd);
        const fs::path named = c.make(odd);
        const fs::path standingPath = named == "/dev/null" ? named : odd / "Kestrin.log";
        SetIni(L"FILES", L"LogFile", Native(named).c_str());
        const Standing before = Look(standingPath);
        const std::set<std::string> beside = named == "/dev/null" ? std::set<std::string>{} : Names(odd);

        const pid_t job = StartChild(kDemoJob, ChildStart{});
        ASSERT_GT(job, 0);
        const int status = WaitChild(job);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const Standing after = Look(standingPath);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.target, before.target);
        EXPECT_EQ(after.device, before.device);
        EXPECT_EQ(after.holds, before.holds);
        if (named != "/dev/null") {
            EXPECT_EQ(Names(odd), beside) << "a backup or a new log beside it";
        }
        const std::string told = TempDir::read(DialogFile());
        EXPECT_NE(told.find("keine gewöhnliche Datei"), std::string::npos) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;

        const auto reports = ReadReports(outbox);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        EXPECT_FALSE(fs::exists(ProgramFolder() / "Outbox"));
        EXPECT_EQ(Kept(), nlohmann::json::object());
    }
    fs::remove_all(odd);
    SetIni(L"FILES", L"LogFile", nullptr);
    SetIni(L"FennikHarvel", L"OutboxFolder", nullptr);
}

// A second start in the program folder of a running job is refused before it reads or writes
// anything of it; its two reports go where that station's reports go (beside the log its
// settings name), not into an outbox of the program folder that nobody reads.
TEST_F(LogHoldRun, AStartRefusedForItsProgramFolderReportsWhereTheStationDoes) {
    struct Case {
        const char* name;
        const wchar_t* byVeldIni;      // "1": the workshop system's ini places the log
        const wchar_t* logFile;        // [FILES] LogFile otherwise
        const wchar_t* outboxFolder;   // [FennikHarvel] OutboxFolder; nullptr: none
        fs::path outbox;               // below the workshop, as it stands on disk
    };
    const std::vector<Case> cases = {
        {"by the workshop system's ini", L"1", nullptr, nullptr, fs::path("Veld") / "Log" / "Kestrin" / "Outbox"},
        {"by [FILES] LogFile in another spelling", L"0", L"..\\VELD\\log\\STATION\\Kestrin.log", nullptr,
         fs::path("Veld") / "Log" / "Station" / "Outbox"},
        {"in an outbox folder the ini spells otherwise", L"0", nullptr, L"..\\STATION\\outbox",
         fs::path("Station") / "Outbox"},
        {"in an outbox folder named in other letters from the root", L"0", nullptr, nullptr,
         fs::path("Station") / "Outbox"},
    };
    fs::create_directories(Shop() / "Veld" / "Log" / "Station");
    fs::create_directories(Shop() / "Station" / "Outbox");
    const std::wstring absoluteOtherwise = Native(Shop()) + L"/sTATION/OUTbox";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Shop() / c.outbox);
        fs::create_directories(Shop() / c.outbox);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile());
        const std::set<std::string> shop = Names(Shop());
        SetIni(L"LOG", L"LoggingByHarvelInf", c.byVeldIni);
        SetIni(L"FILES", L"LogFile", c.logFile);
        const bool absolute = c.outbox == fs::path("Station") / "Outbox" && c.outboxFolder == nullptr;
        SetIni(L"FennikHarvel", L"OutboxFolder", absolute ? absoluteOtherwise.c_str() : c.outboxFolder);
        RunWhileHeld(ProgramFolder(), [&] {
            const std::string told = RunDemoJobIn(ProgramFolder());
            EXPECT_NE(told.find("läuft bereits ein Auftrag"), std::string::npos) << told;
        });
        const auto reports = ReadReports(Shop() / c.outbox);
        ExpectOneJobAndOneRefusal(reports);
        // The refused start's reports name the job as its line does, so that the workshop
        // system matches them to the job it started.
        for (const auto& report : reports) {
            if (ReportField(report, "Failed") != "true") continue;
            EXPECT_EQ(ReportField(report, "FIN"), "XQW66660123456789") << report;
            EXPECT_EQ(ReportField(report, "PartNumber"), "A0014464502") << report;
        }
        EXPECT_FALSE(fs::exists(ProgramFolder() / "Outbox"));
        EXPECT_EQ(Names(Shop()), shop) << "a folder in another spelling was made";
    }
    SetIni(L"LOG", L"LoggingByHarvelInf", L"0");
    SetIni(L"FILES", L"LogFile", nullptr);
    SetIni(L"FennikHarvel", L"OutboxFolder", nullptr);
}

// A station whose log is a hard link to another station's previous log: once the running
// station has moved that log to its backup, the file is no log of a job any more, and the
// station that logs to it starts beside the running one (its lines go to a new file of its
// own; the backup keeps every byte).
TEST_F(LogHoldRun, ALogThatIsAHardLinkToAnotherStationsBackupIsNoLogInUse) {
    MakeCopy();
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    fs::remove(ProgramFolder() / "Kestrin.log");
    fs::remove(ProgramFolder() / "Kestrin.old");
    fs::remove(Copy() / "Kestrin.log");
    fs::remove(Copy() / "Kestrin.old");
    fs::remove_all(ProgramFolder() / "Outbox");
    fs::remove_all(Copy() / "Outbox");
    fs::remove(StateFile());
    std::ofstream(ProgramFolder() / "Kestrin.log", std::ios::binary) << earlier;
    fs::create_hard_link(ProgramFolder() / "Kestrin.log", Copy() / "Kestrin.log");
    const fs::path otherState = m_dir / "copy-state";
    fs::create_directories(otherState);
    RunWhileHeld(ProgramFolder(), [&] {
        ASSERT_EQ(TempDir::read(ProgramFolder() / "Kestrin.old"), earlier) << "the running job kept no backup";
        // The copy's ECU keeps its state apart from the running job's.
        m_stateFolder.Set(otherState.c_str());
        const std::string told = RunDemoJobIn(Copy());
        m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
        EXPECT_EQ(told.find("schreibt bereits ein anderer Auftrag"), std::string::npos) << told;
        const std::wstring log = ReadLogText(Copy() / "Kestrin.log");
        EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos) << told << win32::WideToUtf8(log);
    });
    EXPECT_EQ(TempDir::read(ProgramFolder() / "Kestrin.old"), earlier);
    EXPECT_EQ(TempDir::read(Copy() / "Kestrin.old"), earlier);
    const std::wstring log = ReadLogText(ProgramFolder() / "Kestrin.log");
    EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos) << win32::WideToUtf8(log);
    for (const fs::path& outbox : {ProgramFolder() / "Outbox", Copy() / "Outbox"}) {
        const auto reports = ReadReports(outbox);
        EXPECT_EQ(reports.size(), 2u) << outbox;
        for (const auto& report : reports) EXPECT_NE(ReportField(report, "Failed"), "true") << report;
    }
}

// The log set up as workshops have it: an empty file at the path, a file of only the byte
// order mark, a previous log with a backup beside it, one left by a job that was killed, a link
// to a file in another folder (there, empty, missing), and two jobs in a row on each. Every job
// runs, writes its log where the path leads, keeps the previous one as the backup there, and
// leaves the workshop's link as it was.
TEST_F(LogHoldRun, TheLogAsWorkshopsSetItUpServesJobAfterJob) {
    const fs::path odd = Shop() / "Odd";
    const fs::path other = Shop() / "Elsewhere";
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    struct Case {
        const char* name;
        void (*make)(const fs::path& at, const fs::path& other, const std::string& earlier);
        bool linked = false;   // the path is a link into other (as make spelt it; it stays so)
        const char* logName = "Kestrin.log";   // the file the job writes (in other where linked)
        const char* middle = nullptr;          // a link in other on the way, which stays a link
    };
    const std::vector<Case> cases = {
        {"an empty file", [](const fs::path& at, const fs::path&, const std::string&) { std::ofstream(at / "Kestrin.log"); }},
        {"only the byte order mark",
         [](const fs::path& at, const fs::path&, const std::string&) {
             std::ofstream(at / "Kestrin.log", std::ios::binary) << "\xFF\xFE";
         }},
        {"a previous log and its backup",
         [](const fs::path& at, const fs::path&, const std::string& lines) {
             std::ofstream(at / "Kestrin.log", std::ios::binary) << lines;
             std::ofstream(at / "Kestrin.old", std::ios::binary) << "an older backup";
         }},
        {"a log a killed job left, cut mid-line",
         [](const fs::path& at, const fs::path&, const std::string& lines) {
             std::ofstream(at / "Kestrin.log", std::ios::binary) << lines.substr(0, lines.size() - 3);
         }},
        {"a link to a log in another folder",
         [](const fs::path& at, const fs::path& to, const std::string& lines) {
             std::ofstream(to / "Kestrin.log", std::ios::binary) << lines;
             fs::create_symlink(to / "Kestrin.log", at / "Kestrin.log");
         },
         true},
        {"a link to an empty file in another folder",
         [](const fs::path& at, const fs::path& to, const std::string&) {
             std::ofstream(to / "Kestrin.log");
             fs::create_symlink(to / "Kestrin.log", at / "Kestrin.log");
         },
         true},
        {"a link to nothing yet in another folder",
         [](const fs::path& at, const fs::path& to, const std::string&) {
             fs::create_symlink(to / "Kestrin.log", at / "Kestrin.log");
         },
         true},
        // As on the file system the workshop was set up for, a link's target is found in any
        // letter case: the check before every request looks where the job's log was opened.
        {"a link to a log in another folder, spelt in other letters",
         [](const fs::path& at, const fs::path& to, const std::string& lines) {
             std::ofstream(to / "Kestrin.log", std::ios::binary) << lines;
             fs::create_symlink(to.parent_path() / "ELSEWHERE" / "kestrin.LOG", at / "Kestrin.log");
         },
         true},
        {"a link to nothing yet in a folder spelt in other letters",
         [](const fs::path& at, const fs::path& to, const std::string&) {
             fs::create_symlink(to.parent_path() / "elsewhere" / "Kestrin.log", at / "Kestrin.log");
         },
         true},
        {"a relative link to a link spelt in other letters, to the log",
         [](const fs::path& at, const fs::path& to, const std::string& lines) {
             std::ofstream(to / "Kestrin.log", std::ios::binary) << lines;
             fs::create_symlink("Kestrin.log", to / "Middle.log");
             fs::create_symlink(fs::path("..") / "ELSEWHERE" / "MIDDLE.LOG", at / "Kestrin.log");
         },
         true, "Kestrin.log", "Middle.log"},
        {"a link through a folder link whose target is spelt in other letters",
         [](const fs::path& at, const fs::path& to, const std::string& lines) {
             std::ofstream(to / "Kestrin.log", std::ios::binary) << lines;
             fs::remove(to.parent_path() / "Through");
             fs::create_directory_symlink("ELSEWHERE", to.parent_path() / "Through");
             fs::create_symlink(fs::path("..") / "Through" / "kestrin.LOG", at / "Kestrin.log");
         },
         true},
        {"a hard link to its own backup",
         [](const fs::path& at, const fs::path&, const std::string& lines) {
             std::ofstream(at / "Kestrin.log", std::ios::binary) << lines;
             fs::create_hard_link(at / "Kestrin.log", at / "Kestrin.old");
         }},
    };
    SetIni(L"FILES", L"LogFile", Native(odd / "Kestrin.log").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& folder : {odd, other}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        fs::remove_all(ProgramFolder() / "Outbox");
        c.make(odd, other, earlier);
        const fs::path link = c.linked ? fs::read_symlink(odd / "Kestrin.log") : fs::path();
        const fs::path logFolder = c.linked ? other : odd;
        const std::string logName = c.logName;
        const std::string backupName = logName.substr(0, logName.size() - 3) + "old";
        for (int job = 1; job <= 2; ++job) {
            SCOPED_TRACE("job " + std::to_string(job));
            fs::remove(StateFile());
            const std::string told = RunDemoJobIn(ProgramFolder());
            if (c.linked) {
                ASSERT_EQ(fs::symlink_status(odd / "Kestrin.log").type(), fs::file_type::symlink)
                    << "the workshop's link is gone";
                EXPECT_EQ(fs::read_symlink(odd / "Kestrin.log"), link);
            }
            if (c.middle) {
                EXPECT_EQ(fs::symlink_status(other / c.middle).type(), fs::file_type::symlink)
                    << "the link on the way was replaced";
                const std::string middle = c.middle;
                EXPECT_FALSE(fs::exists(fs::symlink_status(other / (middle.substr(0, middle.size() - 3) + "old"))))
                    << "the link on the way was moved to the backup";
            }
            const std::wstring log = ReadLogText(logFolder / logName);
            EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos) << told << win32::WideToUtf8(log);
            EXPECT_EQ(log.find(L"ReturnCode:020000003"), std::wstring::npos) << win32::WideToUtf8(log);
            EXPECT_EQ(told.find("No such file or directory"), std::string::npos) << told;
            if (job == 1 && std::string(c.name) == "a hard link to its own backup") {
                EXPECT_EQ(TempDir::read(logFolder / backupName), earlier) << "the previous log is not the backup";
            }
            if (job == 2) {
                const std::wstring backup = ReadLogText(logFolder / backupName);
                EXPECT_NE(backup.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos)
                    << "the first job's log is not the backup";
            }
        }
        // The station's reports beside the log as its settings name it, the link among them.
        const auto reports = ReadReports(odd / "Outbox");
        EXPECT_EQ(reports.size(), 4u);
        for (const auto& report : reports) {
            EXPECT_NE(ReportField(report, "Failed"), "true") << report;
        }
        EXPECT_FALSE(fs::exists(other / "Outbox"));
    }
    SetIni(L"FILES", L"LogFile", nullptr);
}

// A log folder the job cannot write (a read-only file system here, where the root writes every
// folder): with nothing there yet, an empty log, one of only the byte order mark or a previous
// log, the start is refused with the cause, code 020000003 and its two reports, and what stood
// in the folder stays.
TEST_F(LogHoldRun, AReadOnlyLogFolderRefusesTheStartWithItsCause) {
    const fs::path odd = Shop() / "ReadOnly";
    // Reports beside a read-only log could go nowhere: the station names its outbox.
    const fs::path outbox = Shop() / "StationOutbox";
    SetIni(L"FennikHarvel", L"OutboxFolder", Native(outbox).c_str());
    struct Case {
        const char* name;
        const char* log;   // what stands at the log's path before; nullptr: nothing
    };
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    const std::vector<Case> cases = {
        {"nothing yet", nullptr},
        {"an empty file", ""},
        {"only the byte order mark", "\xFF\xFE"},
        {"a previous log", earlier.c_str()},
    };
    SetIni(L"FILES", L"LogFile", Native(odd / "Kestrin.log").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(odd);
        if (::mount("tmpfs", odd.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
        }
        if (c.log) std::ofstream(odd / "Kestrin.log", std::ios::binary) << c.log;
        ASSERT_EQ(::mount("tmpfs", odd.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror(errno);
        const std::set<std::string> before = Names(odd);
        fs::remove_all(outbox);
        fs::remove(DialogFile());
        fs::remove(StateFile());

        const pid_t job = StartChild(kDemoJob, ChildStart{});
        ASSERT_GT(job, 0);
        const int status = WaitChild(job);
        const std::set<std::string> after = Names(odd);
        const std::string kept = c.log ? TempDir::read(odd / "Kestrin.log") : std::string();
        ::umount2(odd.c_str(), MNT_DETACH);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        EXPECT_EQ(after, before);
        if (c.log) {
            EXPECT_EQ(kept, c.log);
        }
        const std::string told = TempDir::read(DialogFile());
        EXPECT_NE(told.find("Read-only file system"), std::string::npos) << told;
        EXPECT_EQ(told.find("File exists"), std::string::npos) << told;
        const auto reports = ReadReports(outbox);
        ASSERT_EQ(reports.size(), 2u) << told;
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was changed";
    }
    SetIni(L"FennikHarvel", L"OutboxFolder", nullptr);
    SetIni(L"FILES", L"LogFile", nullptr);
}

}  // namespace
