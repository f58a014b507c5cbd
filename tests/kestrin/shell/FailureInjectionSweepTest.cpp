// Whole jobs of the demo workshop, on both roads, with one call of the program's own process
// failing: the n-th malloc, open, write, rename or fsync (a preloaded library of the tests),
// for points spread over the whole run. Whatever failed, the process ends by itself (never
// aborts), both reports are there or named as lost, none says success for a job that did not
// do all it had to or after a failed one, the ECU's state file is whole JSON and the job's
// temporary folder is empty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

const DemoRoad& kDcFlash = kDemoDcFlashRoad;
const DemoRoad& kLegacy = kDemoLegacyRoad;

struct Injection {
    const DemoRoad* road;
    const char* kind;
};

void PrintTo(const Injection& injection, std::ostream* out) { *out << injection.road->name << " " << injection.kind; }

std::string InjectionName(const ::testing::TestParamInfo<Injection>& info) {
    return std::string(info.param.road->name) + "_" + info.param.kind;
}

// The points of a sweep over `calls` calls: the first ones, where the start-up fails, and
// the rest spread evenly up to the last. KESTRIN_SWEEP_POINTS="<from>-<to>[/<step>]" sweeps
// every (step-th) point of that range instead, for the one who looks for all the points where
// a kind of failure goes wrong; a range past the run's end stops at its last call.
std::vector<unsigned long> Points(unsigned long calls) {
    constexpr unsigned long kSpread = 14;
    std::vector<unsigned long> points;
    if (const char* range = std::getenv("KESTRIN_SWEEP_POINTS")) {
        std::printf("a whole run makes %lu calls\n", calls);
        unsigned long from = 1, to = calls, step = 1;
        std::sscanf(range, "%lu-%lu/%lu", &from, &to, &step);
        for (unsigned long n = std::max(from, 1ul); n <= std::min(to, calls); n += std::max(step, 1ul)) {
            points.push_back(n);
        }
        return points;
    }
    for (unsigned long n = 1; n <= calls && n <= 2; ++n) points.push_back(n);
    if (calls <= kSpread + 2) {
        for (unsigned long n = 3; n <= calls; ++n) points.push_back(n);
        return points;
    }
    for (unsigned long i = 1; i <= kSpread; ++i) points.push_back(2 + (calls - 2) * i / kSpread);
    return points;
}

// The requests the ECU receives stay unlogged here: the log would be written by the job's
// process, and so take calls of the kind that fails.
class FailureInjection : public DemoRoadRun, public ::testing::WithParamInterface<Injection> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    fs::path Output() const { return m_dir / "output.txt"; }
    fs::path Counts() const { return m_dir / "counts.txt"; }

    void Clear() const {
        for (const fs::path& left : {StateFile(), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old", Output(), Counts()}) {
            fs::remove_all(left);
        }
        // An earlier job's log, which the job keeps as its backup.
        std::ofstream(ProgramFolder() / "Kestrin.log") << "earlier";
    }

    // All the ECU keeps but its name; empty when it was never changed.
    nlohmann::json KeptAll() const {
        nlohmann::json state = EcuState();
        if (!state.is_object()) return nlohmann::json::object();
        state.erase("ecu");
        return state;
    }

    // One point of a sweep: the job run afresh with the call at `at` failing (onward: and every
    // one after it); its exit code and output, or nothing when a signal ended it, which fails the
    // test. Without its command line the program has no job, nor a report to send.
    struct PointEnd {
        int exitCode;
        std::string output;
        bool withoutJob;
    };
    std::optional<PointEnd> RunPoint(unsigned long at, bool onward = false) {
        Clear();
        const int status = RunInjected(at, onward);
        std::string output = TempDir::read(Output());
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << output;
            return std::nullopt;
        }
        const bool withoutJob = output.find("The command line could not be read") != std::string::npos;
        return PointEnd{WEXITSTATUS(status), std::move(output), withoutJob};
    }

    // The job with the preload in its process alone, its output into Output(); its wait status.
    // Onward: every call of the kind from the one at `at` on fails.
    int RunInjected(unsigned long at, bool onward = false) const {
        std::vector<std::string> texts = {(ProgramFolder() / "Kestrin").string()};
        for (const std::wstring& argument : GetParam().road->job) texts.push_back(win32::WideToUtf8(argument));
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        environment.push_back(std::string("LD_PRELOAD=") + KESTRIN_FAIL_NTH_LIBRARY);
        environment.push_back(std::string("KESTRIN_FAIL_KIND=") + GetParam().kind);
        environment.push_back("KESTRIN_FAIL_AT=" + std::to_string(at));
        environment.push_back("KESTRIN_FAIL_COUNTS=" + Counts().string());
        if (onward) environment.push_back("KESTRIN_FAIL_EVERY=1");
        // The simulated ECU's memory is no file of the program.
        environment.push_back("KESTRIN_FAIL_SPARE=.state");
        std::vector<char*> envp;
        for (std::string& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);
        const std::string folder = ProgramFolder().string();
        const std::string output = Output().string();
        // Only async-signal-safe calls between the fork and the exec: the test runs threads.
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(folder.c_str()) != 0) _exit(126);
            const int null = open("/dev/null", O_RDONLY);
            if (null < 0 || dup2(null, 0) < 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    // The calls of the kind that a whole run makes.
    unsigned long CountCalls() const {
        std::ifstream in(Counts());
        std::string kind;
        unsigned long calls = 0;
        while (in >> kind >> calls) {
            if (kind == GetParam().kind) return calls;
        }
        return 0;
    }

    // How many reports the job named as not written on stderr (a line of its own; the status
    // dialog's lines start with "| ").
    std::size_t LostReports() const {
        std::istringstream text(TempDir::read(Output()));
        std::size_t count = 0;
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("Die Rückdokumentation konnte nicht geschrieben werden", 0) == 0) ++count;
        }
        return count;
    }

};

TEST_P(FailureInjection, NeverAbortsAndEndsWithItsReports) {
    Clear();
    const int whole = RunInjected(0);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << TempDir::read(Output());
    const unsigned long calls = CountCalls();
    ASSERT_GT(calls, 0u) << "the preload counted no " << GetParam().kind;
    const auto wholeReports = Reports();
    ASSERT_EQ(wholeReports.size(), 2u);
    for (const auto& report : wholeReports) ASSERT_EQ(ReportField(report, "Failed"), "") << report;
    const nlohmann::json done = KeptAll();

    for (const unsigned long at : Points(calls)) {
        SCOPED_TRACE(std::string(GetParam().kind) + " call " + std::to_string(at) + " of " + std::to_string(calls) +
                     " fails");
        const auto end = RunPoint(at);
        if (!end) continue;
        const std::string& output = end->output;
        const auto reports = Reports();
        if (end->withoutJob) {
            EXPECT_EQ(reports.size(), 0u);
            continue;
        }
        EXPECT_EQ(reports.size() + LostReports(), 2u) << output;
        const nlohmann::json kept = KeptAll();
        // An engine controller whose VIN write fails is parametrized without it, and the job
        // says so on its status line: its success then lacks the VIN alone.
        nlohmann::json earned = done;
        if (output.find("| Die FIN konnte nicht geschrieben werden.") != std::string::npos &&
            earned.contains("dids")) {
            earned["dids"].erase("F1A0");
        }
        bool failedBefore = false;
        for (const auto& report : reports) {
            const bool failed = ReportField(report, "Failed") == "true";
            // A success was earned only by a job that did all it had to, and never follows a failure.
            if (!failed) {
                EXPECT_FALSE(failedBefore) << report;
                EXPECT_EQ(kept, earned) << report;
            }
            failedBefore = failedBefore || failed;
        }
        std::error_code ec;
        if (fs::exists(TempFolder(), ec)) {
            EXPECT_TRUE(fs::is_empty(TempFolder(), ec)) << TempFolder() << "\n" << output;
        }
    }
}

// Memory that runs out for good from a point of the run on: the job's end, which allocates,
// may not be done at all. The process still ends by itself, and never as a silent success:
// either every report is written or named as lost, or the prepared last word on stderr says
// that the job failed and which reports are missing, and the process ends with 1.
class PersistentAllocationFailure : public FailureInjection {};

TEST_P(PersistentAllocationFailure, EndsWithItsReportsOrItsLastWordNeverAsASilentSuccess) {
    Clear();
    const int whole = RunInjected(0);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << TempDir::read(Output());
    const unsigned long calls = CountCalls();
    ASSERT_GT(calls, 0u);
    const std::string lastWord = "Das Ende des Auftrags konnte nicht ausgeführt werden (kein Speicher mehr): ";
    std::size_t lastWords = 0;
    for (const unsigned long at : Points(calls)) {
        SCOPED_TRACE("every allocation from " + std::to_string(at) + " of " + std::to_string(calls) + " on fails");
        const auto end = RunPoint(at, true);
        if (!end) continue;
        const std::string& output = end->output;
        const auto reports = Reports();
        if (end->withoutJob) {
            EXPECT_NE(end->exitCode, 0) << output;
            continue;
        }
        const std::size_t said = output.find(lastWord);
        if (said == std::string::npos) {
            EXPECT_EQ(reports.size() + LostReports(), 2u) << output;
            continue;
        }
        ++lastWords;
        EXPECT_EQ(end->exitCode, 1) << output;
        // The last word names what is missing: both reports, the second, or (both written) the
        // temporary folder that may be left full.
        const std::string rest = output.substr(said + lastWord.size());
        const char* expected = reports.empty()       ? "der Auftrag ist fehlgeschlagen; der erste und der zweite Bericht"
                               : reports.size() == 1 ? "der Auftrag ist fehlgeschlagen; der zweite Bericht"
                                                     : "der temporäre Ordner ist vielleicht nicht geleert.";
        EXPECT_EQ(rest.rfind(expected, 0), 0u) << output;
    }
    // Memory that runs out for good before the end leaves it undone at some point of the sweep.
    EXPECT_GT(lastWords, 0u) << "no point of the sweep met an end that could not be done";
}

INSTANTIATE_TEST_SUITE_P(Roads, PersistentAllocationFailure,
                         ::testing::Values(Injection{&kDcFlash, "malloc"}, Injection{&kLegacy, "malloc"}),
                         InjectionName);

const Injection kInjections[] = {{&kDcFlash, "malloc"}, {&kDcFlash, "open"},   {&kDcFlash, "write"},
                                 {&kDcFlash, "rename"}, {&kDcFlash, "fsync"},  {&kLegacy, "malloc"},
                                 {&kLegacy, "open"},    {&kLegacy, "write"},   {&kLegacy, "rename"},
                                 {&kLegacy, "fsync"}};
INSTANTIATE_TEST_SUITE_P(Calls, FailureInjection, ::testing::ValuesIn(kInjections), InjectionName);

}  // namespace
