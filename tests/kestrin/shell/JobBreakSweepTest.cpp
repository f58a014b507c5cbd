// Whole jobs of the demo workshop, on both roads, broken at every point: the log refused from
// each of its lines on, a stop signal as the runtime takes its n-th call, the status output
// into a pipe whose reader went away. Whatever broke the job, it ends through its one end:
// both reports, none a success that the job had not earned, the ECU changed only where the
// log says so, its state file whole, the temporary folder empty and no unpacker left running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoRoads.h"
#include "SanitizerSample.h"
#include "win32/CodePage.h"

namespace {

// Every fourth point under the address sanitizer, every sixteenth under the slower thread
// sanitizer.
constexpr std::size_t kBreakSample = SanitizerSample(4, 16);

// One road of the demo with the lines of its log that record each change the ECU keeps (the
// model: a change stands in the log before it is made, or it is not made).
struct BreakRoad : DemoRoad {
    std::vector<std::pair<const char*, const wchar_t*>> records;
    // The service of the request that ends a group of requests going to the ECU whole (a
    // download pass from its opening to its transfer's end), which a stop lets finish; empty
    // where every request stops at once.
    const char* unitEndService;
    // The code the whole job fails with; empty for a job that succeeds.
    const char* failsWith = "";
    // The key the back-end gives in place of the right one; none: the right one.
    const char* backendKey = nullptr;
};

const BreakRoad kBreakDcFlash{kDemoDcFlashRoad,
                    {{"010A", L"DoCoding():Codierung wird durchgeführt."},
                     {"010B", L"DoCoding():Codierung wird durchgeführt."},
                     {"0103", L"VINOdometerValue wird auf 0 km gesetzt."},
                     {"0104", L"VINOdometerLimit wird auf 250 km gesetzt."},
                     {"F1A0", L"Die FIN XQW66660123456789 wird geschrieben."}},
                    ""};

const BreakRoad kBreakLegacy{kDemoLegacyRoad,
                   {{"50", L"SendCollectionMessage                : 34 12 34 C8 AA EF BE"},
                    {"60", L"SendCollectionMessage                : 2E 60 01 02 03 04 0B"}},
                   "37"};

// Jobs that fail on their own: the log may break before the failure, at the line that names
// its code, or after; whichever, the first report after the break carries the broken job's code.
const BreakRoad kDcFlashWithoutData{DemoRoadVariant(kDemoDcFlashRoad, "DcFlashWithoutData", L"XQW66660123456780"),
                               {},
                               "",
                               "020000010"};

const BreakRoad kDcFlashKeyRefused{DemoRoadVariant(kDemoDcFlashRoad, "DcFlashKeyRefused"), {}, "", "020000045",
                              "00000000"};

// A part of a sweep: every count-th point from the index-th on, so that the parts together
// take every point once and run side by side.
struct BreakPart {
    const BreakRoad* road;
    unsigned index;
    unsigned count;
};

std::string PartName(const ::testing::TestParamInfo<BreakPart>& info) {
    return std::string(info.param.road->name) + "_" + std::to_string(info.param.index + 1) + "of" +
           std::to_string(info.param.count);
}

class JobBreak : public DemoRoadRun, public ::testing::WithParamInterface<BreakPart> {
protected:
    void SetUp() override {
        DemoRoadRun::SetUp();
        if (BreakRoad().backendKey) m_backend.server().SetKeyOverride(BreakRoad().backendKey);
        LogReceivedRequests();
        m_receivedMark.Set(LogFile().c_str());
    }

    const DemoRoad& RoadOf() const override { return BreakRoad(); }
    const ::BreakRoad& BreakRoad() const { return *GetParam().road; }

    // The requests that can change what the ECU keeps, as it received them in the last run:
    // the key request does not.
    std::vector<Received> ChangingRequests() const {
        return ReadChangingRequests(ReceivedFile(), KeyRequest::DoesNotCount, MalformedLine::Fails);
    }

    // The changing requests of the last run are the first of the whole run's, in its order, and
    // no more than `allowed` of them.
    void ExpectChangingRequestsPrefix(const std::vector<Received>& requests, std::size_t allowed) const {
        EXPECT_LE(requests.size(), allowed) << "a request changed the ECU after the job broke: "
                                            << (requests.size() > allowed ? requests[allowed].request : "");
        for (std::size_t i = 0; i < requests.size() && i < m_wholeRequests.size(); ++i) {
            EXPECT_EQ(requests[i].request, m_wholeRequests[i].request) << "request " << i;
        }
    }
    fs::path LogFile() const { return ProgramFolder() / "Kestrin.log"; }

    // Everything a job left, so that the next one starts as the first did.
    void Clear() const {
        for (const fs::path& left :
             {StateFile(), ProgramFolder() / "Outbox", LogFile(), ProgramFolder() / "Kestrin.old", ReceivedFile()}) {
            fs::remove_all(left);
        }
    }

    // The job once whole: its log's lines, its reports and what the ECU then kept.
    void RunWhole() {
        Clear();
        ASSERT_EQ(Run(BreakRoad().job), 0);
        const std::string bytes = TempDir::read(LogFile());
        const std::string lineEnd = win32::WideToUtf16le(L"\n");
        for (std::size_t at = 2; at < bytes.size();) {
            const std::size_t end = bytes.find(lineEnd, at);
            const std::size_t next = end == std::string::npos ? bytes.size() : end + lineEnd.size();
            m_lines.push_back(win32::Utf16leToWide(bytes.substr(at, next - at)));
            at = next;
        }
        m_wholeReports = Reports();
        ASSERT_EQ(m_wholeReports.size(), 2u);
        const bool fails = *BreakRoad().failsWith != 0;
        for (const auto& report : m_wholeReports) ASSERT_EQ(ReportField(report, "Failed"), fails ? "true" : "") << report;
        ASSERT_EQ(ReportField(m_wholeReports[0], "ReturnCode"), BreakRoad().failsWith);
        m_whole = Kept();
        m_wholeRequests = ChangingRequests();
        ASSERT_EQ(m_wholeRequests.empty(), BreakRoad().records.empty());
        std::size_t offset = 2;
        for (const std::wstring& line : m_lines) {
            m_lineOffsets.push_back(offset);
            offset += line.size() * 2;
        }
        for (const auto& [key, record] : BreakRoad().records) {
            ASSERT_TRUE(m_whole.contains(key)) << key;
            ASSERT_LT(LineOf(record), m_lines.size()) << win32::WideToUtf8(record);
        }
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].find(L"FennikHarvel: report ") == 0) m_reportLines.push_back(i);
        }
        ASSERT_EQ(m_reportLines.size(), 2u);
    }

    // The first line of the whole run's log that holds the text.
    std::size_t LineOf(const std::wstring& text) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].find(text) != std::wstring::npos) return i;
        }
        return m_lines.size();
    }

    // The reports of a job whose state broke after `whole` of its reports were written: those
    // are as in the whole run, both reports are there, every later one failed, and the first
    // of them carries the code of a broken job.
    void ExpectReportsBrokenAfter(std::size_t whole) const {
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        for (std::size_t k = 0; k < reports.size(); ++k) {
            SCOPED_TRACE("report " + std::to_string(k + 1));
            if (k < whole) {
                EXPECT_EQ(ReportField(reports[k], "Failed"), ReportField(m_wholeReports[k], "Failed"));
                EXPECT_EQ(ReportField(reports[k], "ReturnCode"), ReportField(m_wholeReports[k], "ReturnCode"));
            } else {
                EXPECT_EQ(ReportField(reports[k], "Failed"), "true");
                if (k == whole) {
                    EXPECT_EQ(ReportField(reports[k], "ReturnCode"), "020000003");
                }
            }
        }
    }

    // The ECU holds nothing the whole run would not have left, and each change it holds stands
    // in the first `logged` lines of the log.
    void ExpectChangesLogged(const nlohmann::json& kept, std::size_t logged) const {
        for (const auto& [key, value] : kept.items()) {
            ASSERT_TRUE(m_whole.contains(key)) << key;
            EXPECT_EQ(value, m_whole[key]) << key;
            bool modelled = false;
            for (const auto& [recorded, record] : BreakRoad().records) {
                if (key != recorded) continue;
                modelled = true;
                EXPECT_LT(LineOf(record), logged) << key << " changed after the log lost line " << logged;
            }
            EXPECT_TRUE(modelled) << key;
        }
    }

    // The job's temporary folder holds nothing, and no process of it runs any more (the
    // unpacker and what it started run in the folders of the workshop).
    void ExpectNothingLeft() const {
        std::error_code ec;
        if (fs::exists(TempFolder(), ec)) {
            EXPECT_TRUE(fs::is_empty(TempFolder(), ec)) << TempFolder();
        }
        const std::string workshop = fs::weakly_canonical(m_dir.path(), ec).string();
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            std::error_code ignored;
            const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ignored);
            if (!ignored) {
                EXPECT_NE(cwd.string().rfind(workshop, 0), 0u) << entry.path() << " runs in " << cwd;
            }
        }
    }

    // Each point of the part: the index-th of every count (of every count * kBreakSample), up to
    // `points`.
    template <typename Each>
    void ForEachPointOfPart(std::size_t points, const Each& each) const {
        for (std::size_t i = GetParam().index; i < points; i += GetParam().count * kBreakSample) each(i);
    }

    ScopedEnv m_lineLimit{"KESTRIN_FILE_LINE_LIMIT"};
    ScopedEnv m_signalAt{"KESTRIN_SIM_SIGNAL_AT"};
    std::vector<std::wstring> m_lines;
    std::vector<std::size_t> m_reportLines;
    std::vector<std::string> m_wholeReports;
    nlohmann::json m_whole;
    std::vector<Received> m_wholeRequests;
    // Where each line of the whole run's log starts, in bytes.
    std::vector<std::size_t> m_lineOffsets;
    ScopedEnv m_receivedMark{"KESTRIN_SIM_RECEIVED_MARK"};
};

// For every line the job's log writes, the log refuses that line and all after it, as a
// full disk would.
class LogRefusedFromEachLine : public JobBreak {};

TEST_P(LogRefusedFromEachLine, NeverLeavesAChangeUnloggedNorReportsSuccessAfterIt) {
    RunWhole();
    ForEachPointOfPart(m_lines.size(), [&](std::size_t line) {
        SCOPED_TRACE("log refused from line " + std::to_string(line) + ": " + win32::WideToUtf8(m_lines[line]));
        Clear();
        m_lineLimit.Set(("Kestrin.log:" + std::to_string(line)).c_str());
        EXPECT_EQ(Run(BreakRoad().job), 0);
        m_lineLimit.Set(nullptr);
        // A report is written before the loss when every line before its own was written.
        std::size_t whole = 0;
        while (whole < m_reportLines.size() && m_reportLines[whole] <= line) ++whole;
        ExpectReportsBrokenAfter(whole);
        ExpectChangesLogged(Kept(), line);
        // Only the requests that the whole run sent before it wrote the refused line reach the ECU.
        std::size_t allowed = 0;
        while (allowed < m_wholeRequests.size() &&
               m_wholeRequests[allowed].logBytes <= static_cast<long long>(m_lineOffsets[line])) {
            ++allowed;
        }
        ExpectChangingRequestsPrefix(ChangingRequests(), allowed);
        ExpectNothingLeft();
    });
}

const BreakPart kLogParts[] = {{&kBreakDcFlash, 0, 6}, {&kBreakDcFlash, 1, 6}, {&kBreakDcFlash, 2, 6}, {&kBreakDcFlash, 3, 6},
                               {&kBreakDcFlash, 4, 6}, {&kBreakDcFlash, 5, 6}, {&kBreakLegacy, 0, 2},  {&kBreakLegacy, 1, 2},
                               {&kDcFlashWithoutData, 0, 1}, {&kDcFlashKeyRefused, 0, 2}, {&kDcFlashKeyRefused, 1, 2}};
INSTANTIATE_TEST_SUITE_P(Parts, LogRefusedFromEachLine, ::testing::ValuesIn(kLogParts), PartName);

// A stop signal (each that a program can catch and whose default ends it, in turn) arrives as
// the runtime takes its n-th call, at points spread over the whole job: the call in flight
// completes, nothing further changes the ECU, and the job ends through its one end.
class StopSignalAtEachPoint : public JobBreak {};

TEST_P(StopSignalAtEachPoint, EndsTheJobWithBothReportsAndNoSuccessItHadNotEarned) {
    RunWhole();
    const unsigned spacing = (BreakRoad().folder == std::string("Kestrin") ? 23 : 3) * kBreakSample;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
    // The points run on until the signal comes after the job's last runtime call.
    for (unsigned point = GetParam().index, turn = 0; point < 100000; point += GetParam().count, ++turn) {
        const unsigned call = 1 + point * spacing;
        const int signal = signals[turn % std::size(signals)];
        SCOPED_TRACE("signal " + std::to_string(signal) + " at runtime call " + std::to_string(call));
        Clear();
        m_signalAt.Set((std::to_string(call) + ":" + std::to_string(signal)).c_str());
        EXPECT_EQ(Run(BreakRoad().job), 0);
        m_signalAt.Set(nullptr);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        const nlohmann::json kept = Kept();
        std::size_t whole = 0;
        while (whole < reports.size() && ReportField(reports[whole], "Failed").empty()) ++whole;
        // A success was earned only by a job that had done all it had to.
        if (whole > 0) {
            EXPECT_EQ(kept, m_whole);
        }
        ExpectReportsBrokenAfter(whole);
        for (const auto& [key, value] : kept.items()) EXPECT_EQ(value, m_whole.value(key, nlohmann::json())) << key;
        // The stop takes effect as the runtime takes that call, before the call does its work:
        // the call in flight may still reach the ECU, and a group that goes whole runs to its
        // end; no other later call that can change the ECU does.
        const auto requests = ChangingRequests();
        bool groupEnded = *BreakRoad().unitEndService == 0;
        for (const Received& received : requests) {
            if (received.call <= call) continue;
            EXPECT_FALSE(groupEnded) << "a request changed the ECU after the stop: " << received.request;
            const std::size_t blank = received.request.find(' ');
            if (received.request.compare(blank + 1, 2, BreakRoad().unitEndService) == 0) groupEnded = true;
        }
        ExpectChangingRequestsPrefix(requests, requests.size());
        ExpectNothingLeft();
        if (whole == reports.size()) break;
    }
}

const BreakPart kSignalParts[] = {{&kBreakDcFlash, 0, 3}, {&kBreakDcFlash, 1, 3}, {&kBreakDcFlash, 2, 3},
                                  {&kBreakLegacy, 0, 2},  {&kBreakLegacy, 1, 2}};
INSTANTIATE_TEST_SUITE_P(Parts, StopSignalAtEachPoint, ::testing::ValuesIn(kSignalParts), PartName);

const BreakPart kPipeRoads[] = {{&kBreakDcFlash, 0, 1}, {&kBreakLegacy, 0, 1}};

// A stop signal arrives while the job's archive unpacks, when no runtime call is under way:
// the archive itself sends it to the job, and leaves a process behind that would write into
// the temporary folder later. The unpacking ends with its whole process group, and the job
// ends before its ECU is touched.
class StopWhileUnpacking : public JobBreak {};

TEST_P(StopWhileUnpacking, EndsTheJobBeforeTheEcuWithNothingLeftBehind) {
    const fs::path archive =
        m_dir / "ws" / "Data" / "Fahrzeugdaten" / (win32::WideToUtf8(BreakRoad().job[0]) + "_1.flw");
    const fs::path original = m_dir / "original.flw";
    fs::rename(archive, original);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        Clear();
        std::ofstream(archive, std::ios::binary)
            << "#!/bin/sh\n(sleep 2; : > late) &\nkill -" << signal << " $PPID\nexec '" << original.string()
            << "' \"$@\"\n";
        fs::permissions(archive, fs::perms::owner_all);
        EXPECT_EQ(Run(BreakRoad().job), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU is as before the job";
        ExpectNothingLeft();
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, StopWhileUnpacking, ::testing::ValuesIn(kPipeRoads), PartName);

// The status output goes into a pipe whose reader stops after its first bytes, as with
// "Kestrin ... | head", or the program starts with its standard streams closed
// ("Kestrin ... >&- 2>&-"): the writes fail, go nowhere else, and the job goes on to its end.
class ClosedOutputPipe : public JobBreak {
protected:
    // The job as a child whose stdout and stderr are the descriptor; with none, both closed.
    pid_t StartJob(int output) const {
        std::vector<std::string> texts = {(ProgramFolder() / "Kestrin").string()};
        for (const std::wstring& argument : BreakRoad().job) texts.push_back(win32::WideToUtf8(argument));
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        const std::string folder = ProgramFolder().string();
        // Only async-signal-safe calls between the fork and the exec: the test runs threads.
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            if (output < 0) {
                close(1);
                close(2);
            } else if (dup2(output, 1) < 0 || dup2(output, 2) < 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    // The job ended well, as a whole run does, and left nothing behind.
    void ExpectEndedWhole(pid_t child) const {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ExpectReportsBrokenAfter(2);
        EXPECT_EQ(Kept(), m_whole);
        ExpectNothingLeft();
    }
};

TEST_P(ClosedOutputPipe, NeitherEndsNorHarmsTheJob) {
    RunWhole();
    Clear();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = StartJob(output[1]);
    ASSERT_GE(child, 0);
    close(output[1]);
    char first[16];
    EXPECT_GT(read(output[0], first, sizeof first), 0);
    close(output[0]);
    ExpectEndedWhole(child);
}

// The files the job opens do not take the closed streams' places: the status text meant for
// stderr never lands in the log.
TEST_P(ClosedOutputPipe, ClosedStandardStreamsNeitherEndNorHarmTheJob) {
    RunWhole();
    Clear();
    const pid_t child = StartJob(-1);
    ASSERT_GE(child, 0);
    ExpectEndedWhole(child);
    const std::string log = TempDir::read(LogFile());
    EXPECT_EQ(log.find("== Kestrin =="), std::string::npos) << "status text in the log";
    EXPECT_EQ(log.size() % 2, 0u) << "the log is UTF-16 throughout";
}

INSTANTIATE_TEST_SUITE_P(Roads, ClosedOutputPipe, ::testing::ValuesIn(kPipeRoads), PartName);

}  // namespace
