// Whole runs of the built program that its starter, the disk or the operator end early or try
// to: stop signals ignored or not at the start, a file size limit whose signal was left at its
// default, a stop while the back-end works out the unlock key, and every early end with and
// without disabled reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoRoads.h"
#include "SanitizerSample.h"
#include "win32/CodePage.h"

namespace {

const DemoRoad& kDcFlash = kDemoDcFlashRoad;
const DemoRoad& kLegacy = kDemoLegacyRoad;

class EarlyEndsRun : public DemoRoadRun {
protected:
    void SetUp() override {
        DemoRoadRun::SetUp();
        LogReceivedRequests();
    }

    void TearDown() override {
        for (const int held : m_held) close(held);
    }

    // The requests of the last run that can change the ECU, in order; the key request counts,
    // as the key must never reach the ECU once the job was stopped.
    std::vector<Received> ChangingRequests() const {
        return ReadChangingRequests(ReceivedFile(), KeyRequest::Counts, MalformedLine::Skipped);
    }

    static std::vector<std::string> Texts(const std::vector<Received>& requests) {
        std::vector<std::string> texts;
        for (const Received& received : requests) texts.push_back(received.request);
        return texts;
    }

    // Everything a job left, so that the next one starts as the first did.
    void Clear() const {
        for (const fs::path& left :
             {StateFile(), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log", ProgramFolder() / "Kestrin.old",
              ReceivedFile(), DialogFile()}) {
            fs::remove_all(left);
        }
    }

    // The job once whole: what the ECU then kept and the changing requests it received.
    void RunWhole() {
        Clear();
        ASSERT_EQ(Run(RoadOf().job), 0);
        ASSERT_EQ(Reports().size(), 2u);
        m_whole = EcuState();
        m_wholeRequests = ChangingRequests();
        ASSERT_FALSE(m_wholeRequests.empty());
        Clear();
    }

    // Both reports, as after a whole run: no failure, no code.
    void ExpectWholeRun() const {
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        for (const auto& report : reports) {
            EXPECT_EQ(ReportField(report, "Failed"), "") << report;
            EXPECT_EQ(ReportField(report, "ReturnCode"), "") << report;
        }
        EXPECT_EQ(EcuState(), m_whole);
        EXPECT_EQ(Texts(ChangingRequests()), Texts(m_wholeRequests));
    }

    // Both reports, failed, the first with the code.
    void ExpectFailedReports(const char* code) const {
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), code);
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
    }

    // Holds the folder's lock as another job there would, until the test ends.
    void HoldFolder(const fs::path& folder) {
        fs::create_directories(folder);
        const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        m_held.push_back(held);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    }

    ScopedEnv m_signalAt{"KESTRIN_SIM_SIGNAL_AT"};
    nlohmann::json m_whole;
    std::vector<Received> m_wholeRequests;
    std::vector<int> m_held;
};

// Every fourth case of each table under the address sanitizer, every eighth under the thread
// sanitizer.
constexpr std::size_t kEarlySample = SanitizerSample(4, 8);

template <typename Case, std::size_t N>
std::vector<Case> Sampled(const Case (&cases)[N]) {
    return EveryNth(std::vector<Case>(std::begin(cases), std::end(cases)), kEarlySample);
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------------------------------------
// A stop signal that the starter ignored stays ignored; one it did not ignore stops the job.

enum class SentBy {
    Runtime,      // raised in the job as the runtime takes the call of its first coding request
    TestAtKey,    // sent by the test while the back-end works out the unlock key
};

struct StartSignal {
    const char* name;
    const DemoRoad* road;
    int signal;
    // The signals that the starter ignored.
    std::vector<int> ignoredAtStart;
    SentBy sentBy;

    bool Ignored() const {
        for (const int each : ignoredAtStart) {
            if (each == signal) return true;
        }
        return false;
    }
};

class StartSignals : public EarlyEndsRun, public ::testing::WithParamInterface<StartSignal> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }
};

TEST_P(StartSignals, AnIgnoredOneLetsTheJobRunWholeAnyOtherStopsIt) {
    RunWhole();
    const StartSignal& c = GetParam();
    std::atomic<pid_t> job{0};
    if (c.sentBy == SentBy::Runtime) {
        m_signalAt.Set((std::to_string(m_wholeRequests.front().call) + ":" + std::to_string(c.signal)).c_str());
    } else {
        m_backend.server().OnRequest([&job, &c](const backend::ReceivedRequest& request) {
            if (request.kind == backend::RequestKind::KeyCalculation) kill(job.load(), c.signal);
        });
    }
    ChildStart start;
    start.ignored = c.ignoredAtStart;
    job = StartChild(RoadOf().job, start);
    ASSERT_GT(job.load(), 0);
    const int status = WaitChild(job);
    m_backend.server().OnRequest(nullptr);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.Ignored()) {
        ExpectWholeRun();
    } else {
        ExpectFailedReports("020000003");
        EXPECT_NE(EcuState(), m_whole) << "the job was not stopped";
    }
}

const StartSignal kStartSignals[] = {
    {"HangupUnderNohupDcFlash", &kDcFlash, SIGHUP, {SIGHUP}, SentBy::Runtime},
    {"InterruptInTheBackgroundDcFlash", &kDcFlash, SIGINT, {SIGINT}, SentBy::Runtime},
    {"HangupUnderNohupLegacy", &kLegacy, SIGHUP, {SIGHUP}, SentBy::Runtime},
    {"InterruptInTheBackgroundLegacy", &kLegacy, SIGINT, {SIGINT, SIGQUIT}, SentBy::Runtime},
    {"HangupUnderNohupAtTheKey", &kDcFlash, SIGHUP, {SIGHUP}, SentBy::TestAtKey},
    {"InterruptInTheBackgroundAtTheKey", &kDcFlash, SIGINT, {SIGINT, SIGQUIT}, SentBy::TestAtKey},
    // Not ignored: a stop, also beside one that is.
    {"HangupDcFlash", &kDcFlash, SIGHUP, {}, SentBy::Runtime},
    {"InterruptLegacy", &kLegacy, SIGINT, {}, SentBy::Runtime},
    {"HangupUnderNohupInterruptedLegacy", &kLegacy, SIGINT, {SIGHUP}, SentBy::Runtime},
    {"HangupAtTheKey", &kDcFlash, SIGHUP, {}, SentBy::TestAtKey},
    {"TerminateAtTheKeyInTheBackground", &kDcFlash, SIGTERM, {SIGINT, SIGQUIT}, SentBy::TestAtKey},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartSignals, ::testing::ValuesIn(Sampled(kStartSignals)),
                         CaseName<StartSignal>);


// ---------------------------------------------------------------------------------------------
// The job's files may not grow past a limit, and its starter left SIGXFSZ at its default, as a
// shell's `ulimit -f` does: the process never dies of the signal, a write beyond fails as any
// failed write, and the job ends through its one end.

struct FileLimit {
    const char* name;
    std::size_t limit;
    // The status output goes into a file already past the limit: every write there fails,
    // from the program's very first on.
    bool outputFull;
    // An answer file that cannot be read, which the operator's stand-in tells on stderr as
    // soon as the program is loaded.
    bool scriptMissing;
};

class FileLimits : public EarlyEndsRun, public ::testing::WithParamInterface<FileLimit> {};

TEST_P(FileLimits, NeverEndTheProcessNorLetAFailedWriteReportSuccess) {
    const std::size_t wholeLog = 54000;   // about the whole job's log; more does not fail it
    const FileLimit& c = GetParam();
    if (c.limit > 4 * wholeLog) RunWhole();
    if (c.scriptMissing) m_operator.Set((m_dir / "no-such-answers.txt").c_str());
    ChildStart start;
    start.fileLimit = c.limit;
    start.fileSizeSignalIgnored = false;
    if (c.outputFull) {
        std::ofstream(DialogFile(), std::ios::binary) << std::string(c.limit + 1, '#');
        start.appendOutput = true;
    }
    const pid_t job = StartChild(kDcFlash.job, start);
    ASSERT_GT(job, 0);
    const int status = WaitChild(job);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (c.limit > 4 * wholeLog) {
        ExpectWholeRun();
        return;
    }
    // A report that does not fit stays unwritten; every one written says the job failed.
    const auto reports = Reports();
    ASSERT_FALSE(reports.empty());
    if (c.limit >= 8192) {
        EXPECT_EQ(reports.size(), 2u);
    }
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
}

const FileLimit kFileLimits[] = {
    {"LogFullEarly", 1024, false, false},
    {"LogFullMidway", 20000, false, false},
    {"LogFullEarlyOutputFull", 1024, true, false},
    {"OutputFull", 1 << 20, true, false},
    {"OutputFullBeforeTheProgramRuns", 1 << 20, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileLimits, ::testing::ValuesIn(Sampled(kFileLimits)), CaseName<FileLimit>);


// ---------------------------------------------------------------------------------------------
// A stop while the back-end works out the unlock key, or in the pause after a back-end that gave
// none: no question opens afterwards (the operator is asked nothing but the end's OK), the key
// never reaches the ECU, and the job ends with both reports.

struct StopAtKey {
    const char* name;
    // How the back-end answers the key request once the stop was sent.
    backend::Fault answer;
    // When the stop comes: as the request arrives, or this long after it (in the pause).
    std::chrono::milliseconds after;
    const char* waitScale;
};

class StopsAtTheKey : public EarlyEndsRun, public ::testing::WithParamInterface<StopAtKey> {};

TEST_P(StopsAtTheKey, AskNothingMoreAndSendNoKey) {
    const StopAtKey& c = GetParam();
    m_scale.Set(c.waitScale);
    m_backend.server().ScriptFault(backend::RequestKind::KeyCalculation, 0, c.answer);
    std::atomic<pid_t> job{0};
    std::thread stopper;
    m_backend.server().OnRequest([&](const backend::ReceivedRequest& request) {
        if (request.kind != backend::RequestKind::KeyCalculation) return;
        if (c.after.count() == 0) {
            kill(job.load(), SIGTERM);
            return;
        }
        stopper = std::thread([&job, &c] {
            std::this_thread::sleep_for(c.after);
            kill(job.load(), SIGTERM);
        });
    });
    job = StartChild(kDcFlash.job, ChildStart{});
    ASSERT_GT(job.load(), 0);
    const int status = WaitChild(job);
    m_backend.server().OnRequest(nullptr);
    if (stopper.joinable()) stopper.join();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectFailedReports("020000003");
    EXPECT_EQ(m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation).size(), 1u);
    for (const Received& received : ChangingRequests()) {
        EXPECT_EQ(received.request.find(" 27 02"), std::string::npos) << "the key reached the ECU";
    }
    // The scripted operator traces every question it is asked, and the stand-in every one
    // that a stop ended; only the end's OK is there.
    const std::string dialog = TempDir::read(DialogFile());
    std::size_t traces = 0;
    for (std::size_t at = dialog.find("[Bediener"); at != std::string::npos; at = dialog.find("[Bediener", at + 1)) {
        ++traces;
    }
    EXPECT_EQ(traces, 1u) << dialog;
    EXPECT_NE(dialog.find("[Bediener: ok (Skript)]"), std::string::npos) << dialog;
    EXPECT_EQ(dialog.find("Entriegelung des Steuerger"), std::string::npos) << "the key question opened\n" << dialog;
}

const StopAtKey kStopsAtKey[] = {
    {"KeyDeliveredAfterTheStop", backend::Fault::None, std::chrono::milliseconds(0), "0"},
    {"ConnectionResetAfterTheStop", backend::Fault::CloseEarly, std::chrono::milliseconds(0), "0"},
    {"GarbageAfterTheStop", backend::Fault::Garbage, std::chrono::milliseconds(0), "0"},
    // The pause after a back-end that gave no key lasts 3 s at full scale.
    {"StopInThePauseAfterIt", backend::Fault::CloseEarly, std::chrono::milliseconds(100), "0.2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopsAtTheKey, ::testing::ValuesIn(Sampled(kStopsAtKey)), CaseName<StopAtKey>);


// ---------------------------------------------------------------------------------------------
// Every early end of a job, before or after its log, its options or its ECU: without
// -RUECKDOKUDISABLED it sends both reports, failed, and leaves its temporary folder empty; with
// it none, as the option is known before anything can end the job.

class EarlyEnds;

struct EarlyEnd {
    const char* name;
    const DemoRoad* road;
    // What the command line holds in place of the road's (the road's own where empty).
    std::vector<std::wstring> job;
    const char* operatorAnswers;
    // Lays out the cause.
    void (*cause)(EarlyEnds& run);
    const char* code;
};

class EarlyEnds : public EarlyEndsRun, public ::testing::WithParamInterface<EarlyEnd> {
public:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    fs::path Program() const { return ProgramFolder(); }
    fs::path Workshop() const { return m_dir / "ws"; }
    void Hold(const fs::path& folder) { HoldFolder(folder); }
    void SignalAt(const char* setting) { m_signalAt.Set(setting); }

protected:
    // The job of the case, with the option or without.
    void RunCase(bool disabled) {
        GetParam().cause(*this);
        m_operator.Set(GetParam().operatorAnswers);
        std::vector<std::wstring> job = GetParam().job.empty() ? RoadOf().job : GetParam().job;
        if (disabled) job.push_back(L"-RUECKDOKUDISABLED");
        EXPECT_EQ(Run(job), 0);
    }
};

TEST_P(EarlyEnds, SendBothReportsAndLeaveNothingBehind) {
    RunCase(false);
    ExpectFailedReports(GetParam().code);
    const fs::path temp = TempFolder();
    std::error_code ec;
    if (fs::exists(temp, ec)) {
        EXPECT_TRUE(fs::is_empty(temp, ec)) << temp;
    }
}

TEST_P(EarlyEnds, SendNoReportWhenTheLineDisablesThem) {
    RunCase(true);
    EXPECT_EQ(Reports().size(), 0u);
}

// A folder stands where the log goes: the job has no log, and its reports go without a copy.
void LogIsAFolder(EarlyEnds& run) { fs::create_directories(run.Program() / "Kestrin.log" / "inside"); }
void Nothing(EarlyEnds&) {}

std::vector<std::wstring> WithValue(const DemoRoad& road, std::size_t at, const wchar_t* value) {
    std::vector<std::wstring> job = road.job;
    job[at] = value;
    return job;
}

const EarlyEnd kEarlyEnds[] = {
    {"LogCannotBeOpenedDcFlash", &kDcFlash, {}, "ok", LogIsAFolder, "020000003"},
    {"LogCannotBeOpenedLegacy", &kLegacy, {}, "ok", LogIsAFolder, "020000003"},
    {"GbfFolderMissing", &kLegacy, {}, "ok",
     [](EarlyEnds& run) {
         WritePrivateProfileString(L"FILES", L"gbfFile", L"NoSuchFolder/*.gbf",
                                   win32::Utf8ToWide((run.Program() / "Kestrin.ini").string()).c_str());
     },
     "020000003"},
    {"ModFileMissingAndCancelled", &kLegacy, {}, "cancel",
     [](EarlyEnds& run) { fs::remove(run.Program() / "Kestrin.mod"); }, "020000003"},
    {"ProgramFolderHeldByAnotherJob", &kDcFlash, {}, "ok", [](EarlyEnds& run) { run.Hold(run.Program()); },
     "020000003"},
    {"TemporaryFolderHeldByAnotherJob", &kLegacy, {}, "ok",
     [](EarlyEnds& run) { run.Hold(run.Workshop() / "Veld" / "Temp" / "KestrinLegacy"); }, "020000003"},
    {"ZkbValueWithoutHashOrBar", &kDcFlash, WithValue(kDcFlash, 3, L"DJ_SecurityAccess_RequestSeed"), "ok", Nothing,
     "020000009"},
    {"PinOutOfRange", &kLegacy, WithValue(kLegacy, 2, L"65536"), "ok", Nothing, "020000009"},
    {"BaudrateOutOfRange", &kDcFlash, WithValue(kDcFlash, 9, L"-Baudrate:2147483648"), "ok", Nothing, "020000009"},
    {"StopAtTheFirstRuntimeCall", &kDcFlash, {}, "ok", [](EarlyEnds& run) { run.SignalAt("1:15"); }, "020000003"},
    {"VehicleDataMissing", &kDcFlash, {}, "ok",
     [](EarlyEnds& run) { fs::remove(run.Workshop() / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw"); },
     "020000010"},
    {"ProgramIniMissing", &kLegacy, {}, "ok", [](EarlyEnds& run) { fs::remove(run.Program() / "Kestrin.ini"); },
     "020000003"},
};

INSTANTIATE_TEST_SUITE_P(Causes, EarlyEnds, ::testing::ValuesIn(Sampled(kEarlyEnds)), CaseName<EarlyEnd>);

// Without /proc the program cannot learn its own path, and so neither its folder nor its ini:
// it refuses the start and names what is missing, never an empty folder.
TEST_F(EarlyEndsRun, WithoutProcTheRefusalNamesWhatIsMissing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own runtime reads /proc before the program's first line runs.
    GTEST_SKIP() << "a sanitized program cannot start without /proc";
#endif
    const fs::path told = m_dir / "stderr.txt";
    const std::string folder = ProgramFolder().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A mount namespace of its own, in which /proc is not mounted.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0) {
            _exit(77);
        }
        const int out = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || dup2(out, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0) _exit(78);
        std::vector<std::string> texts = {folder + "/Kestrin"};
        for (const auto& argument : kDemoJob) texts.push_back(win32::WideToUtf8(argument));
        std::vector<char*> argv;
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(79);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace without /proc can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = TempDir::read(told);
    EXPECT_NE(text.find("Der Pfad des Programms kann nicht ermittelt werden (/proc/self/exe: No such file or directory"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("''"), std::string::npos) << text;
    EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not touched";
}

}  // namespace
