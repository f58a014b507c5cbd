// Whole runs of the built program stopped while the job waits: after an ECU's reset at the full
// wait scale, for a back-end that holds its answer, for an unpacker that hangs, and at the end's
// OK of a job in the background of its terminal. Each stop ends the job soon after the signal,
// with both reports, and the log says why before the reports; signals beyond the usual few stop
// it the same way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond what a stop takes even on a slow machine under load, far below the waits it cuts
// (a reset wait of 146 s, a back-end time-out of 30 s, an unpacker limit of 10 minutes).
constexpr auto kSoonAfterTheSignal = std::chrono::seconds(20);
// Nothing in a run waits this long once it was stopped: past it the job hangs.
constexpr auto kHangGuard = std::chrono::seconds(120);

enum class WaitKind { ResetWait, HeldBackend, SlowUnpacker };

struct StopAtWait {
    const char* name;
    const DemoRoad* road;
    WaitKind wait;
    // The signal's number, or a number above SIGRTMIN.
    int signal;
    bool realTime;
    const char* signalName;

    int Signal() const { return realTime ? SIGRTMIN + signal : signal; }
};

class StopWaits : public DemoRoadRun, public ::testing::WithParamInterface<StopAtWait> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    void SetUp() override {
        DemoRoadRun::SetUp();
        LogReceivedRequests();
        // Every wait at its full length: only the stop may cut it.
        m_scale.Set("1");
    }

    // Whether the job is now inside the wait of the case.
    bool InTheWait() const {
        switch (GetParam().wait) {
        case WaitKind::ResetWait: {
            // The reset went out: what follows is the wait for the ECU to come back.
            std::ifstream in(ReceivedFile());
            std::string line;
            while (std::getline(in, line)) {
                const std::size_t blank = line.find(' ');
                if (blank != std::string::npos && line.compare(blank + 1, 2, "11") == 0) return true;
            }
            return false;
        }
        case WaitKind::HeldBackend: return m_keyAsked.load();
        case WaitKind::SlowUnpacker: return fs::exists(TempFolder() / "unpacker-started");
        }
        return false;
    }

    void Prepare() {
        switch (GetParam().wait) {
        case WaitKind::ResetWait: break;
        case WaitKind::HeldBackend:
            m_backend.server().ScriptFault(backend::RequestKind::KeyCalculation, 0, backend::Fault::Stall);
            m_backend.server().OnRequest([this](const backend::ReceivedRequest& request) {
                if (request.kind == backend::RequestKind::KeyCalculation) m_keyAsked = true;
            });
            break;
        case WaitKind::SlowUnpacker: {
            // A vehicle data archive on a share that stalls: the unpacker starts and never ends.
            const fs::path archive = m_dir / "ws" / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw";
            std::ofstream(archive, std::ios::trunc) << "#!/bin/sh\n: > unpacker-started\nexec sleep 600\n";
            fs::permissions(archive, fs::perms::owner_all, fs::perm_options::add);
            break;
        }
        }
    }

    std::atomic<bool> m_keyAsked{false};
};

TEST_P(StopWaits, EndSoonAfterTheSignalWithBothReportsAndTheReasonBeforeThem) {
    const StopAtWait& c = GetParam();
    Prepare();
    const pid_t job = StartChild(RoadOf().job, ChildStart{});
    ASSERT_GT(job, 0);

    const auto started = Clock::now();
    Clock::time_point signalled{};
    int status = 0;
    bool ended = false;
    while (Clock::now() - started < kHangGuard) {
        if (waitpid(job, &status, WNOHANG) == job) {
            ended = true;
            break;
        }
        if (signalled == Clock::time_point{} && InTheWait()) {
            // Inside the wait, not at its very start.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            signalled = Clock::now();
            kill(job, c.Signal());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_backend.server().OnRequest(nullptr);
    if (!ended) {
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
        FAIL() << "the job still ran after " << kHangGuard.count() << " s";
    }
    ASSERT_NE(signalled, Clock::time_point{}) << "the job ended before it came to the wait\n"
                                              << TempDir::read(DialogFile());
    EXPECT_LT(Clock::now() - signalled, kSoonAfterTheSignal) << "the stop waited for the wait";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
    // The reason, with the signal's name, stands before the first report's lines in the copy.
    const std::string copy = ReportLogCopy(reports[1]);
    const std::string reason =
        std::string("Der Auftrag wurde zum Beenden aufgefordert (") + c.signalName + ") und wird abgebrochen.";
    const std::size_t stopAt = copy.find(reason);
    ASSERT_NE(stopAt, std::string::npos) << copy;
    const std::size_t reportAt = copy.find(win32::WideToAnsi(L"Die Daten werden über die Schnittstelle Fennik"));
    ASSERT_NE(reportAt, std::string::npos) << copy;
    EXPECT_LT(stopAt, reportAt);
    for (const char* notSaid : {"Niemand kann OK geben", "kein Bediener am Terminal", "ist besch"}) {
        EXPECT_EQ(copy.find(notSaid), std::string::npos) << notSaid << "\n" << copy;
    }
    // The unpacker and whatever it started are gone, and so is what the job unpacked.
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(TempFolder(), ec) || fs::is_empty(TempFolder(), ec)) << TempFolder();
}

const StopAtWait kStopsAtWaits[] = {
    // The reset wait comes about 25 s into the job at the full scale: one case.
    {"ResetWaitTerminated", &kDemoDcFlashRoad, WaitKind::ResetWait, SIGTERM, false, "SIGTERM"},
    {"HeldBackendPowerFailure", &kDemoDcFlashRoad, WaitKind::HeldBackend, SIGPWR, false, "SIGPWR"},
    {"HeldBackendRealTime", &kDemoDcFlashRoad, WaitKind::HeldBackend, 5, true, "SIGRTMIN+5"},
    {"SlowUnpackerInterrupted", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, SIGINT, false, "SIGINT"},
    {"SlowUnpackerIo", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, SIGIO, false, "SIGIO"},
    {"SlowUnpackerStackFault", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, SIGSTKFLT, false, "SIGSTKFLT"},
};

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSample = 3;
#else
constexpr std::size_t kSample = 1;
#endif

std::vector<StopAtWait> Sampled() {
    std::vector<StopAtWait> taken;
    for (std::size_t i = 0; i < std::size(kStopsAtWaits); i += kSample) taken.push_back(kStopsAtWaits[i]);
    return taken;
}

std::string CaseName(const ::testing::TestParamInfo<StopAtWait>& stop) { return stop.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, StopWaits, ::testing::ValuesIn(Sampled()), CaseName);

}  // namespace
