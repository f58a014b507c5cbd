// A stop that comes while the program's libraries are still being set up, long before the job
// starts (a preloaded library sends it as it is set up): the process does not die of it; the
// job ends through its one end, with both reports, and says why.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

class StopAtLoad : public DemoRoadRun {
protected:
    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_signal{"KESTRIN_SIGNAL_AT_LOAD"};
};

TEST_F(StopAtLoad, EndsTheJobWithItsReportsAndTheStopsReason) {
    struct EarlyStop {
        int signal;
        const char* told;
    };
    for (const EarlyStop& stop : {EarlyStop{SIGTERM, "SIGTERM"}, EarlyStop{SIGINT, "SIGINT"}, EarlyStop{SIGHUP, "SIGHUP"},
                                  EarlyStop{SIGUSR1, "SIGUSR1"}}) {
        SCOPED_TRACE(stop.told);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile());
        m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        m_signal.Set(std::to_string(stop.signal).c_str());
        const pid_t job = StartChild(kDemoJob, ChildStart{});
        ASSERT_GT(job, 0);
        const int status = WaitChild(job);
        m_preload.Set(nullptr);
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        const std::string copy = ReportLogCopy(reports[1]);
        EXPECT_NE(copy.find(std::string("zum Beenden aufgefordert (") + stop.told + ")"), std::string::npos) << copy;
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
    }
}

}  // namespace
