// Each allocation of a report failing in turn, as the job's one end meets it: the exception
// leaves the report, the job's end sends what is still owed. Every report is then in the
// outbox exactly once, never twice and never missing, and none says success after a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "JobFixture.h"

namespace {

// The allocation that fails: counted down on every operator new while armed; 0: none fails.
std::atomic<long> g_failIn{0};

void* Allocate(std::size_t size) {
    if (g_failIn.load(std::memory_order_relaxed) > 0 && g_failIn.fetch_sub(1) == 1) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

class ReportAllocation : public JobFixture {
protected:
    // Runs the step with its n-th allocation failing, as the job's run does: an exception that
    // leaves it ends the job, whose end then runs. Whether the n-th allocation came.
    template <typename Step>
    bool RunFailingAt(long n, Step step) {
        CKestrinApp& app = theApp;
        g_failIn = n;
        try {
            step(app);
        } catch (const std::bad_alloc&) {
            app.m_bJobEscaped = true;
        }
        const bool failed = g_failIn.exchange(0) == 0;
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
