// What stands at the log's path is changed between the job's looks at it (a preloaded library
// stops the job before its n-th open of the log): a link to another job's live log, to a file
// nobody holds or to the job's own backup, a hard link, a FIFO, a socket or a folder. The job
// writes only into a file it made or held before; no other file is cut or written, and nothing
// is waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "BoundSocket.h"
#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

class LogSwapped : public DemoRoadRun {
protected:
    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_pause{"KESTRIN_PAUSE_OPEN"};
};

TEST_F(LogSwapped, TheJobNeverCutsOrWritesAFilePutAtItsLogsPathMeanwhile) {
    const fs::path odd = m_dir / "Swapped";
    const fs::path outbox = odd / "Outbox";
    const fs::path live = m_dir / "Other" / "Live.log";
    fs::create_directories(live.parent_path());
    const std::string liveLines = "another job's lines\r\n";
    const std::string earlierLines = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    SetIni(L"FILES", L"LogFile", Native(odd / "Kestrin.log").c_str());
    struct Swap {
        const char* name;
        void (*put)(const fs::path& at, const fs::path& live);
        bool held = true;   // the file beside is another job's live log, else a file nobody holds
    };
    const auto link = [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); };
    const std::vector<Swap> swaps = {
        {"a link to another job's live log", link},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
        {"a link to a file nobody holds", link, false},
        // The job's own backup, which it moved there a moment ago.
        {"a link to the log's backup",
         [](const fs::path& at, const fs::path&) { fs::create_symlink(at.parent_path() / "Kestrin.old", at); }, false},
        {"a hard link to a file nobody holds", [](const fs::path& at, const fs::path& to) { fs::create_hard_link(to, at); },
         false},
        {"a socket", [](const fs::path& at, const fs::path&) { BindSocket(at); }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    // Every open of the log's path up to the log's own: the hold of the previous log, the hold
    // of the new one and the opening.
    for (const Swap& swap : swaps) {
        for (int at = 1; at <= 3; ++at) {
            SCOPED_TRACE(std::string(swap.name) + " before open " + std::to_string(at));
            fs::remove_all(odd);
            fs::create_directories(odd);
            fs::remove(StateFile());
            std::ofstream(live, std::ios::binary) << liveLines;
            // A previous log, so that there is a backup.
            std::ofstream(odd / "Kestrin.log", std::ios::binary) << earlierLines;
            const int holder = open(live.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            if (swap.held) {
                ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
            }

            m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
            m_pause.Set(("Kestrin.log:" + std::to_string(at)).c_str());
            const pid_t job = StartChild(kDemoJob, ChildStart{});
            m_preload.Set(nullptr);
            m_pause.Set(nullptr);
            ASSERT_GT(job, 0);
            int status = 0;
            ASSERT_EQ(waitpid(job, &status, WUNTRACED), job);
            ASSERT_TRUE(WIFSTOPPED(status)) << "the job ended before that open";
            fs::remove_all(odd / "Kestrin.log");
            swap.put(odd / "Kestrin.log", live);
            kill(job, SIGCONT);
            // A job that waits on the FIFO would never end: it is given a few seconds.
            bool ended = false;
            for (int tries = 0; tries < 300 && !ended; ++tries) {
                const pid_t done = waitpid(job, &status, WNOHANG);
                ASSERT_GE(done, 0);
                ended = done == job;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!ended) {
                kill(job, SIGKILL);
                waitpid(job, &status, 0);
            }
            close(holder);
            ASSERT_TRUE(ended) << "the job waited on what stood at its log's path";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

            EXPECT_EQ(TempDir::read(live), liveLines) << "another file was cut or written";
            // From the second open on, the backup holds the previous log.
            if (at > 1) {
                EXPECT_EQ(TempDir::read(odd / "Kestrin.old"), earlierLines) << "the previous log was cut or written";
            }
            const auto reports = ReadReports(outbox);
            ASSERT_EQ(reports.size(), 2u);
            // A file nobody holds, put there before the first look, is a log reached through a
            // link: the job moves the link (never the file) to the backup and logs anew.
            if (!swap.held && at == 1) {
                EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
                continue;
            }
            EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
            EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
        }
    }
    fs::remove_all(odd);
    SetIni(L"FILES", L"LogFile", nullptr);
}

}  // namespace
