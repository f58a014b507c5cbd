// Whole runs of the built program on both roads, stopped while the job waits: after an ECU's
// reset, for a back-end that holds its answer, for an unpacker that hangs, in the polls of the
// operator's ignition cycle, and at the end's OK with the job in the foreground of its terminal
// or in the background. Each wait runs at its full length (only the stop may cut it); each stop
// ends the job soon after the signal with both reports, and the log says why before the reports
// that follow the stop. Signals beyond the usual few stop it the same way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DemoRoads.h"
#include "PseudoTerminal.h"
#include "win32/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far beyond what a stop takes even on a slow machine under load, far below the waits it cuts
// (a reset wait of 146 s, a back-end time-out of 30 s, an unpacker limit of 10 minutes, an
// ignition wait of 300 s, an OK that nobody gives).
constexpr auto kSoonAfterTheSignal = 20s;
// Nothing in a run waits this long once it was stopped: past it the job hangs.
constexpr auto kHangGuard = 120s;

constexpr const char* kConfirmPrompt = "Mit Enter bestätigen> ";

enum class WaitKind { ResetWait, HeldBackend, SlowUnpacker, IgnitionOffPoll, IgnitionOnPoll, FinalOk };

// How the job runs: unattended (its status lines into a file), at a terminal in its foreground,
// or in the background of a terminal that stops background writers.
enum class Seat { Unattended, Foreground, Background };

// Which reports the stop came before: both (the job had not reported yet), the second (the
// legacy road reports its success before its ignition cycle and final OK, its second report
// after them), or none (the DC-flash road has sent both before its final OK).
enum class StopBefore { BothReports, SecondReport, NoReport };

struct StopAtWait {
    const char* name;
    const DemoRoad* road;
    WaitKind wait;
    Seat seat;
    // The signal's number, or a number above SIGRTMIN.
    int signal;
    bool realTime;
    const char* signalName;
    StopBefore before;

    int Signal() const { return realTime ? SIGRTMIN + signal : signal; }
};

void PrintTo(const StopAtWait& stop, std::ostream* out) { *out << stop.name; }

// The DC-flash road without the Euro VI return documentation: an MCM21T then waits 6 s + 140 s
// after its reset.
const DemoRoad kDcFlashLongResetRoad = [] {
    DemoRoad road = DemoRoadVariant(kDemoDcFlashRoad, "DcFlashLongReset");
    std::erase(road.job, std::wstring(L"-EUROVIRUECKDOKU"));
    return road;
}();

// The legacy road on a variant that goes through the operator's ignition cycle (and gets no reset).
const DemoRoad kLegacyCycleRoad = [] {
    DemoRoad road = DemoRoadVariant(kDemoLegacyRoad, "LegacyCycle");
    road.job[1] = L"HRVXX01";
    road.ecu = "HRVXX01";
    return road;
}();

class StopWaits : public DemoRoadRun, public ::testing::WithParamInterface<StopAtWait> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    void SetUp() override {
        DemoRoadRun::SetUp();
        LogReceivedRequests();
        // The wait under test at its full length, the waits before it (shorter) at scale 0, so
        // that the job comes to it soon.
        m_fullFrom.Set(FullWaitFrom());
    }

    // The shortest wait that runs at its full length.
    const char* FullWaitFrom() const {
        switch (GetParam().wait) {
        case WaitKind::ResetWait: return "100000";      // the 140 s after an MCM21T's reset
        case WaitKind::HeldBackend: return "30000";     // the back-end's time-out
        case WaitKind::SlowUnpacker: return "600000";   // the unpacker's limit
        case WaitKind::IgnitionOffPoll:
        case WaitKind::IgnitionOnPoll: return "100";    // each look of the poll (and the countdown)
        case WaitKind::FinalOk: return nullptr;         // the operator, who has no time-out
        }
        return nullptr;
    }

    // What the job's status showed so far: its dialog file, or the terminal.
    std::string Shown() const {
        if (m_terminal) return m_terminal->Drawn();
        return TempDir::read(DialogFile());
    }

    // Whether the job is now inside the wait of the case.
    bool InTheWait() const {
        switch (GetParam().wait) {
        case WaitKind::ResetWait: return EcuWasReset(ReceivedFile());
        case WaitKind::HeldBackend: return m_keyAsked.load();
        case WaitKind::SlowUnpacker: return fs::exists(TempFolder() / "unpacker-started");
        // The log says that the ignition is to go off; the ignition stays on.
        case WaitKind::IgnitionOffPoll: return Log().find(L"Zündung: AUS") != std::wstring::npos;
        // The operator is asked to switch the ignition on again; it stays off.
        case WaitKind::IgnitionOnPoll: return Shown().find("Zündung einschalten.") != std::string::npos;
        case WaitKind::FinalOk: return Shown().find(kConfirmPrompt) != std::string::npos;
        }
        return false;
    }

    void Prepare() {
        if (std::string(RoadOf().ecu) != kDemoLegacyRoad.ecu && RoadOf().folder == kDemoLegacyRoad.folder) {
            RenameLegacyEcu(RoadOf().ecu);
        }
        switch (GetParam().wait) {
        case WaitKind::ResetWait:
        case WaitKind::FinalOk: break;
        case WaitKind::HeldBackend:
            m_backend.server().ScriptFault(backend::RequestKind::KeyCalculation, 0, backend::Fault::Stall);
            m_backend.server().OnRequest([this](const backend::ReceivedRequest& request) {
                if (request.kind == backend::RequestKind::KeyCalculation) m_keyAsked = true;
            });
            break;
        case WaitKind::SlowUnpacker: {
            // A vehicle data archive on a share that stalls: the unpacker starts and never ends.
            const std::wstring fin = RoadOf().job[0];
            const fs::path archive = m_dir / "ws" / "Data" / "Fahrzeugdaten" /
                                     (std::string(fin.begin(), fin.end()) + "_1.flw");
            ASSERT_TRUE(fs::exists(archive)) << archive;
            std::ofstream(archive, std::ios::trunc) << "#!/bin/sh\n: > unpacker-started\nexec sleep 600\n";
            fs::permissions(archive, fs::perms::owner_all, fs::perm_options::add);
            break;
        }
        case WaitKind::IgnitionOffPoll: Ignition(R"(["on"])"); break;
        case WaitKind::IgnitionOnPoll: Ignition(R"(["on", "off"])"); break;
        }
    }

    // The legacy ECU under another variant name.
    void RenameLegacyEcu(const std::string& name) const {
        const fs::path cbf = m_dir / "ws" / "Data" / "Cbf";
        const std::string from = kDemoLegacyRoad.ecu;
        std::string json = TempDir::read(cbf / (from + ".cbf"));
        const std::string named = "\"name\": \"" + from + "\"";
        ASSERT_NE(json.find(named), std::string::npos);
        json.replace(json.find(named), named.size(), "\"name\": \"" + name + "\"");
        std::ofstream(cbf / (name + ".cbf"), std::ios::binary | std::ios::trunc) << json;
        fs::remove(cbf / (from + ".cbf"));
        std::string mod = TempDir::read(ProgramFolder() / "Kestrin.mod");
        mod.replace(mod.find(from), from.size(), name);
        std::ofstream(ProgramFolder() / "Kestrin.mod", std::ios::binary | std::ios::trunc) << mod;
    }

    // The legacy interface's ignition follows the script.
    void Ignition(const std::string& script) const {
        std::ofstream(m_dir / "ws" / "Data" / "DriverLegacy" / "Kestrin.drv", std::ios::trunc)
            << R"({ "interface": { "driverCodes": [4], "cable": 1, "cards": [ {"id": 4712, "ignition": )" << script
            << "} ] } }";
    }

    // Starts the job as the case seats it; its process id, or -1 (at a terminal it may come later).
    pid_t Start() {
        if (GetParam().seat == Seat::Unattended) return StartChild(RoadOf().job, ChildStart{});
        auto texts = std::make_shared<std::vector<std::string>>();
        texts->push_back((ProgramFolder() / "Kestrin").string());
        for (const std::wstring& argument : RoadOf().job) texts->push_back(win32::WideToUtf8(argument));
        auto argv = std::make_shared<std::vector<char*>>();
        for (std::string& text : *texts) argv->push_back(text.data());
        argv->push_back(nullptr);
        const std::string folder = ProgramFolder().string();
        // Only async-signal-safe calls in the scene: the test runs the back-end's thread.
        const auto job = [texts, argv, folder] {
            if (chdir(folder.c_str()) != 0) return 10;
            execv((*argv)[0], argv->data());
            return 12;
        };
        if (GetParam().seat == Seat::Foreground) {
            m_terminal = std::make_unique<PseudoTerminal>(job);
            return m_terminal->Started() ? m_terminal->Pid() : -1;
        }
        m_terminal = std::make_unique<PseudoTerminal>(InTheBackground(job, PidFile().string()));
        return -1;
    }

    fs::path PidFile() const { return m_dir / "job.pid"; }

    // The job's process once it is known.
    pid_t JobPid(pid_t started) const {
        if (started > 0 || !fs::exists(PidFile())) return started;
        return static_cast<pid_t>(std::stol(TempDir::read(PidFile())));
    }

    // Looks whether the job has ended (reading its terminal meanwhile): its exit code, -1 for an
    // end by a signal, or nothing while it runs.
    std::optional<int> Ended(pid_t job) {
        if (m_terminal) return m_terminal->EndedAfterReading(20ms);
        std::this_thread::sleep_for(20ms);
        int status = 0;
        if (job <= 0 || waitpid(job, &status, WNOHANG) != job) return std::nullopt;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Signal(pid_t job) {
        // Ctrl-C at the terminal: the terminal sends SIGINT to its foreground group.
        if (GetParam().seat == Seat::Foreground && GetParam().Signal() == SIGINT) {
            m_terminal->Type("\x03");
            return;
        }
        kill(job, GetParam().Signal());
    }

    void KillHung(pid_t job) {
        if (job > 0) kill(job, SIGKILL);
        if (m_terminal) {
            m_terminal.reset();
        } else if (job > 0) {
            waitpid(job, nullptr, 0);
        }
    }

    std::atomic<bool> m_keyAsked{false};
    std::unique_ptr<PseudoTerminal> m_terminal;
    ScopedEnv m_fullFrom{"KESTRIN_FULL_WAIT_FROM"};
};

TEST_P(StopWaits, EndSoonAfterTheSignalWithBothReportsAndTheReasonBeforeThem) {
    const StopAtWait& c = GetParam();
    Prepare();
    const pid_t started = Start();
    if (c.seat != Seat::Unattended) SKIP_WITHOUT_TERMINAL(*m_terminal);
    ASSERT_TRUE(c.seat != Seat::Unattended || started > 0);

    const auto begun = Clock::now();
    Clock::time_point signalled{};
    std::optional<int> exitCode;
    pid_t job = started;
    while (Clock::now() - begun < kHangGuard) {
        job = JobPid(started);
        exitCode = Ended(job);
        if (exitCode) break;
        if (signalled == Clock::time_point{} && job > 0 && InTheWait()) {
            // Inside the wait, not at its very start.
            std::this_thread::sleep_for(200ms);
            signalled = Clock::now();
            Signal(job);
        }
    }
    m_backend.server().OnRequest(nullptr);
    if (!exitCode) {
        KillHung(job);
        FAIL() << "the job still ran after " << kHangGuard.count() << " s\n" << Shown();
    }
    ASSERT_NE(signalled, Clock::time_point{}) << "the job ended before it came to the wait\n" << Shown();
    EXPECT_LT(Clock::now() - signalled, kSoonAfterTheSignal) << "the stop waited for the wait";
    ASSERT_EQ(*exitCode, 0) << (c.seat == Seat::Background ? "20: the terminal stopped the job\n" : "") << Shown();

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u) << Shown();
    const std::string reason =
        std::string("Der Auftrag wurde zum Beenden aufgefordert (") + c.signalName + ") und wird abgebrochen.";
    const std::wstring log = Log();
    switch (c.before) {
    case StopBefore::BothReports: {
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        // The reason, with the signal's name, stands before the first report's lines in the copy.
        const std::string copy = ReportLogCopy(reports[1]);
        const std::size_t stopAt = copy.find(reason);
        ASSERT_NE(stopAt, std::string::npos) << copy;
        const std::size_t reportAt = copy.find(win32::WideToAnsi(L"Die Daten werden über die Schnittstelle Fennik"));
        ASSERT_NE(reportAt, std::string::npos) << copy;
        EXPECT_LT(stopAt, reportAt);
        break;
    }
    case StopBefore::SecondReport: {
        // The success went out before the ignition cycle and the OK; the second report says that
        // the job was stopped, and its copy says why, after the success it followed.
        EXPECT_EQ(ReportField(reports[0], "Failed"), "");
        EXPECT_EQ(ReportField(reports[1], "Failed"), "true");
        const std::string copy = ReportLogCopy(reports[1]);
        const std::size_t stopAt = copy.find(reason);
        ASSERT_NE(stopAt, std::string::npos) << copy;
        EXPECT_LT(copy.find("ReturnCode:0"), stopAt) << copy;
        break;
    }
    case StopBefore::NoReport:
        // Both reports went out as the job went, before the OK; the stop changes none of them.
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "");
        break;
    }
    if (c.wait == WaitKind::FinalOk) {
        // Nobody answered the OK, and the terminal's last status says why the job ended.
        const std::string shown = Shown();
        EXPECT_EQ(shown.find("[Bediener: ok"), std::string::npos) << shown;
        const std::size_t promptAt = shown.rfind(kConfirmPrompt);
        EXPECT_NE(shown.find(reason, promptAt == std::string::npos ? 0 : promptAt), std::string::npos) << shown;
        EXPECT_EQ(log.find(L">>>OK-BUTTON"), std::wstring::npos) << win32::WideToUtf8(log);
    }
    if (c.seat == Seat::Background) {
        // The job in the background neither asked nor drew on its terminal.
        EXPECT_EQ(Shown().find("Mit Enter"), std::string::npos) << Shown();
    }
    // The stop line stands in the log once, whichever step of the road heard the stop first.
    if (c.before != StopBefore::NoReport) {
        const std::wstring wideReason = win32::Utf8ToWide(reason);
        const std::size_t first = log.find(wideReason);
        EXPECT_NE(first, std::wstring::npos) << win32::WideToUtf8(log);
        if (first != std::wstring::npos) {
            EXPECT_EQ(log.find(wideReason, first + 1), std::wstring::npos) << win32::WideToUtf8(log);
        }
    }
    // Nothing says that an OK was given, that nobody was there or that the archive was damaged.
    for (const wchar_t* notSaid : {L"Niemand kann OK geben", L"kein Bediener am Terminal", L"ist beschädigt"}) {
        EXPECT_EQ(log.find(notSaid), std::wstring::npos) << win32::WideToUtf8(notSaid) << "\n" << win32::WideToUtf8(log);
    }
    if (c.wait == WaitKind::IgnitionOffPoll || c.wait == WaitKind::IgnitionOnPoll) {
        EXPECT_EQ(log.find(L"Zündung EIN"), std::wstring::npos) << "nobody switched the ignition on";
    }
    // The unpacker and whatever it started are gone, and so is what the job unpacked.
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(TempFolder(), ec) || fs::is_empty(TempFolder(), ec)) << TempFolder();
}

const StopAtWait kStopsAtWaits[] = {
    {"DcFlashResetWaitTerminated", &kDcFlashLongResetRoad, WaitKind::ResetWait, Seat::Unattended, SIGTERM, false, "SIGTERM",
     StopBefore::BothReports},
    {"DcFlashHeldBackendPowerFailure", &kDemoDcFlashRoad, WaitKind::HeldBackend, Seat::Unattended, SIGPWR, false,
     "SIGPWR", StopBefore::BothReports},
    {"DcFlashHeldBackendRealTime", &kDemoDcFlashRoad, WaitKind::HeldBackend, Seat::Unattended, 5, true, "SIGRTMIN+5",
     StopBefore::BothReports},
    {"DcFlashSlowUnpackerInterrupted", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, Seat::Unattended, SIGINT, false,
     "SIGINT", StopBefore::BothReports},
    {"DcFlashSlowUnpackerIo", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, Seat::Unattended, SIGIO, false, "SIGIO",
     StopBefore::BothReports},
    {"DcFlashSlowUnpackerStackFault", &kDemoDcFlashRoad, WaitKind::SlowUnpacker, Seat::Unattended, SIGSTKFLT, false,
     "SIGSTKFLT", StopBefore::BothReports},
    {"DcFlashFinalOkTerminated", &kDemoDcFlashRoad, WaitKind::FinalOk, Seat::Foreground, SIGTERM, false, "SIGTERM",
     StopBefore::NoReport},
    // The fault signals sent by another process (kill -SEGV, kill -ABRT) are stops as well.
    {"DcFlashResetWaitSegvFromOutside", &kDcFlashLongResetRoad, WaitKind::ResetWait, Seat::Unattended, SIGSEGV, false,
     "SIGSEGV", StopBefore::BothReports},
    {"LegacyIgnitionOffPollAbortFromOutside", &kLegacyCycleRoad, WaitKind::IgnitionOffPoll, Seat::Unattended, SIGABRT,
     false, "SIGABRT", StopBefore::SecondReport},
    {"DcFlashHeldBackendBusFromOutside", &kDemoDcFlashRoad, WaitKind::HeldBackend, Seat::Unattended, SIGBUS, false,
     "SIGBUS", StopBefore::BothReports},
    {"LegacySlowUnpackerHangup", &kDemoLegacyRoad, WaitKind::SlowUnpacker, Seat::Unattended, SIGHUP, false, "SIGHUP",
     StopBefore::BothReports},
    {"LegacyIgnitionOffPollTerminated", &kLegacyCycleRoad, WaitKind::IgnitionOffPoll, Seat::Unattended, SIGTERM,
     false, "SIGTERM", StopBefore::SecondReport},
    {"LegacyIgnitionOnPollUser", &kLegacyCycleRoad, WaitKind::IgnitionOnPoll, Seat::Unattended, SIGUSR2, false,
     "SIGUSR2", StopBefore::SecondReport},
    {"LegacyFinalOkCtrlC", &kDemoLegacyRoad, WaitKind::FinalOk, Seat::Foreground, SIGINT, false, "SIGINT",
     StopBefore::SecondReport},
    {"LegacyCycleFinalOkPowerFailure", &kLegacyCycleRoad, WaitKind::FinalOk, Seat::Foreground, SIGPWR, false,
     "SIGPWR", StopBefore::SecondReport},
    // A shutdown while the job in the background waits for the ignition: its final OK then
    // neither waits for anybody nor touches the terminal.
    {"LegacyBackgroundIgnitionTerminated", &kLegacyCycleRoad, WaitKind::IgnitionOffPoll, Seat::Background, SIGTERM,
     false, "SIGTERM", StopBefore::SecondReport},
};

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStopSample = 3;
#else
constexpr std::size_t kStopSample = 1;
#endif

std::vector<StopAtWait> Sampled() {
    std::vector<StopAtWait> taken;
    for (std::size_t i = 0; i < std::size(kStopsAtWaits); i += kStopSample) taken.push_back(kStopsAtWaits[i]);
    return taken;
}

std::string StopCaseName(const ::testing::TestParamInfo<StopAtWait>& stop) { return stop.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, StopWaits, ::testing::ValuesIn(Sampled()), StopCaseName);

}  // namespace
