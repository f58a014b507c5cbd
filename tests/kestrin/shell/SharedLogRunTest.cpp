// Two program folders whose settings name one log file: by the workshop system's ini
// ([LOG] LoggingByHarvelInf=1), by the program ini's [FILES] LogFile outside the program
// folder, or by a link to that file. While a job of one folder runs, a start in the other is
// refused before it moves or writes anything of the log, whichever setting named it in either
// folder and whichever folder started first.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

// How a program folder's ini names the shared log.
enum class Naming { VeldIni, LogFile, LinkToIt };

const char* NameOf(Naming naming) {
    return naming == Naming::VeldIni ? "the workshop system's ini"
           : naming == Naming::LogFile ? "[FILES] LogFile"
                                       : "[FILES] LogFile naming a link";
}

class SharedLogRun : public DemoRoadRun {
protected:
    fs::path LogFolder() const { return m_dir / "ws" / "Veld" / "Log" / "Kestrin"; }
    fs::path SharedLog() const { return LogFolder() / "Kestrin.log"; }
    fs::path Backup() const { return LogFolder() / "Kestrin.old"; }
    fs::path Copy() const { return m_dir / "ws" / "KestrinCopy"; }

    static void Name(const fs::path& folder, Naming naming, const fs::path& log, const fs::path& link) {
        const std::wstring ini = win32::WidePath(folder / "Kestrin.ini");
        WritePrivateProfileString(L"LOG", L"LoggingByHarvelInf", naming == Naming::VeldIni ? L"1" : L"0", ini.c_str());
        const fs::path named = naming == Naming::LinkToIt ? link : log;
        WritePrivateProfileString(L"FILES", L"LogFile", naming == Naming::VeldIni ? nullptr : win32::WidePath(named).c_str(),
                                  ini.c_str());
    }

};

TEST_F(SharedLogRun, AStartWhoseLogAnotherFolderWritesMovesAndWritesNothing) {
    fs::copy(ProgramFolder(), Copy(), fs::copy_options::recursive);
    WritePrivateProfileString(L"FILES", L"TempPath", L"KestrinCopy", Native(Copy() / "Kestrin.ini").c_str());
    fs::create_directories(LogFolder());
    const fs::path link = m_dir / "ws" / "shared-log-link";
    const fs::path original = ProgramFolder();

    struct Case {
        Naming first;
        Naming second;
        bool copyFirst;   // the copy's job runs, the original folder's start is refused
    };
    std::vector<Case> cases;
    for (const Naming first : {Naming::VeldIni, Naming::LogFile, Naming::LinkToIt}) {
        for (const Naming second : {Naming::VeldIni, Naming::LogFile, Naming::LinkToIt}) {
            // A job that names a link moves the link to its backup and logs into a new file at
            // the link's name: the link is a second name of the running job's log only for the
            // start that comes second.
            if (first == Naming::LinkToIt) continue;
            for (const bool copyFirst : {false, true}) cases.push_back({first, second, copyFirst});
        }
    }
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    for (const Case& c : cases) {
        const fs::path running = c.copyFirst ? Copy() : original;
        const fs::path refused = c.copyFirst ? original : Copy();
        SCOPED_TRACE(std::string(NameOf(c.first)) + " in " + running.filename().string() + " first, then " +
                     NameOf(c.second) + " in " + refused.filename().string());
        for (const fs::path& left : {SharedLog(), Backup(), LogFolder() / "Outbox", original / "Outbox",
                                     Copy() / "Outbox", original / "Kestrin.log", Copy() / "Kestrin.log",
                                     link.parent_path() / "Outbox"}) {
            fs::remove_all(left);
        }
        fs::remove(StateFile());
        std::ofstream(SharedLog(), std::ios::binary) << earlier;
        fs::remove(link);
        fs::create_symlink(SharedLog(), link);
        Name(running, c.first, SharedLog(), link);
        Name(refused, c.second, SharedLog(), link);

        // The running job stops at its second runtime call; the other start runs meanwhile.
        ScopedEnv stopAt{"KESTRIN_SIM_SIGNAL_AT"};
        stopAt.Set(("2:" + std::to_string(SIGSTOP)).c_str());
        m_programFolder = running.filename().string();
        const pid_t job = StartChild(kDemoJob, ChildStart{});
        ASSERT_GT(job, 0);
        int status = 0;
        ASSERT_EQ(waitpid(job, &status, WUNTRACED), job);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the job ended before its second runtime call";
        const std::string logBefore = TempDir::read(SharedLog());
        const std::string told = RunDemoJobIn(refused);
        EXPECT_EQ(TempDir::read(SharedLog()), logBefore) << "the refused start wrote into the running job's log";
        EXPECT_EQ(TempDir::read(Backup()), earlier) << "the refused start moved the running job's log";
        EXPECT_NE(told.find("schreibt bereits ein anderer Auftrag"), std::string::npos) << told;
        kill(job, SIGCONT);
        for (;;) {
            ASSERT_EQ(waitpid(job, &status, WUNTRACED), job);
            if (!WIFSTOPPED(status)) break;
            kill(job, SIGCONT);
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // The running job went well with its own log; the refused start failed with 020000003.
        // Each station's reports went beside the log its settings name (the link's folder for
        // a link), never into a program folder's outbox.
        std::vector<std::string> all = ReadReports(LogFolder() / "Outbox");
        for (const auto& report : ReadReports(link.parent_path() / "Outbox")) all.push_back(report);
        EXPECT_EQ(ReadReports(link.parent_path() / "Outbox").size(), c.second == Naming::LinkToIt ? 2u : 0u);
        EXPECT_FALSE(fs::exists(original / "Outbox"));
        EXPECT_FALSE(fs::exists(Copy() / "Outbox"));
        ExpectOneJobAndOneRefusal(all);
        const std::wstring log = ReadLogText(SharedLog());
        EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_EQ(log.find(L"schreibt bereits"), std::wstring::npos);
        EXPECT_TRUE(fs::is_symlink(link)) << "a link to the log stays a link";
    }
    m_programFolder = original.filename().string();
}

}  // namespace
