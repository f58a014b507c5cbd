// Each allocation of a report failing in turn, as the job's one end meets it: the exception
// leaves the report, the job's end sends what is still owed. Every report is then in the
// outbox exactly once, never twice and never missing, and none says success after a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "FailingAllocation.h"
#include "JobFixture.h"

namespace {

class ReportAllocation : public JobFixture {
protected:
    // Runs the step with its n-th allocation failing, as the job's run does: an exception that
    // leaves it ends the job, whose end then runs. Whether the n-th allocation came.
    template <typename Step>
    bool RunFailingAt(long n, Step step) {
        CKestrinApp& app = theApp;
        bool failed = false;
        {
            const FailingAllocation failing(AllocationForm::Any, 0, static_cast<unsigned>(n));
            try {
                step(app);
            } catch (const std::bad_alloc&) {
                app.m_bJobEscaped = true;
            }
            failed = failing.Failed();
        }
        app.EndJob();
        return failed;
    }

    void Reset() {
        CKestrinApp& app = theApp;
        std::filesystem::remove_all(m_dir / "Outbox");
        app.m_bFirstReportSent = app.m_bSecondReportSent = app.m_bBrokenCodeSent = false;
        app.m_bJobEscaped = false;
        app.m_bLogStarted = true;
        app.m_bEnvironmentRead = false;
        app.m_sReturnCode.Empty();
        app.m_JobState.Reset();
        // Each run its own log: the second report copies it whole.
        app.m_LogFile.Close();
        OpenLog();
    }
};

TEST_F(ReportAllocation, EveryReportIsSentOnceWhereverAnAllocationFails) {
    struct Road {
        const char* name;
        int failed;
        const wchar_t* code;
    };
    for (const Road road : {Road{"a job that ended well", 0, L""}, Road{"a failed job", 1, L"020000013"}}) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(road.name) + ", allocation " + std::to_string(n) + " fails");
            Reset();
            theApp.m_sReturnCode = road.code;
            const bool failed = RunFailingAt(n, [&](CKestrinApp& app) {
                app.MakeRueckDoku(road.failed, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
                app.FinishJob(road.failed, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
            });
            const auto reports = Reports();
            std::string told;
            for (const CString& lost : theApp.m_asReportFailures) told += win32::WideToUtf8(lost.str()) + "\n";
            for (const auto& report : reports) told += report + "\n";
            for (const auto& entry : std::filesystem::directory_iterator(m_dir / "Outbox")) told += entry.path().string() + "\n";
            ASSERT_EQ(reports.size() + theApp.m_asReportFailures.size(), 2u) << told << win32::WideToUtf8(LogText());
            theApp.m_asReportFailures.clear();
            bool failedBefore = false;
            for (const auto& report : reports) {
                const bool reportFailed = Field(report, "Failed") == "true";
                EXPECT_FALSE(failedBefore && !reportFailed) << report;
                failedBefore = failedBefore || reportFailed;
            }
            if (road.failed && !reports.empty()) {
                EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000013") << "the code goes once, first";
            }
            if (!failed) break;
            ASSERT_LT(n, 100000) << "the reports never stop allocating";
        }
    }
}

}  // namespace
