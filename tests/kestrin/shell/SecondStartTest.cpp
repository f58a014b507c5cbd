#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DemoJob.h"
#include "DemoRoads.h"
#include "JobRecords.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "win32/CodePage.h"

namespace {

constexpr const char* kFolderInUse = "läuft bereits ein Auftrag; dieser Auftrag wurde nicht gestartet.";

// Starts in the demo workshop's program folder while its job runs there, and a job in its
// other program folder. The running job's unpacker waits until the test lets it go, so the
// other starts come while the job holds its log, its temporary folder and its unpacked data.
class SecondStart : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        const fs::path archive = m_dir / "ws" / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw";
        fs::rename(archive, m_dir / "original.flw");
        // It waits at most ten seconds, so that none is left behind by a test that failed.
        WriteScript(archive, "#!/bin/sh\necho $$ > '" + (m_dir / "unpacking").string() + "'\ni=0\nwhile [ ! -e '" +
                                 (m_dir / "go").string() + "' ] && [ $i -lt 4000 ]; do sleep 0.01; i=$((i+1)); done\nexec '" +
                                 (m_dir / "original.flw").string() + "' \"$@\"\n");
    }

    static void WriteScript(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
        fs::permissions(file, fs::perms::owner_all);
    }

    // A start whose stderr the test reads.
    std::string RunWithStderr(const std::vector<std::wstring>& arguments, const std::string& name,
                              const fs::path& folder) const {
        const fs::path err = m_dir / (name + ".err");
        std::vector<std::wstring> command = {L"/bin/sh", L"-c", L"exec \"$0\" \"$@\" 2>'" + Native(err) + L"'",
                                             Native(folder / "Kestrin")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_TRUE(win32::RunHidden(command, Native(ProgramFolder())).started);
        return TempDir::read(err);
    }

    bool WaitFor(const fs::path& file) const {
        for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(file);
    }

    static std::vector<std::string> ReportsOf(const std::vector<std::string>& reports, const std::string& fin) {
        std::vector<std::string> found;
        for (const auto& report : reports) {
            if (ReportField(report, "FIN") == fin) found.push_back(report);
        }
        return found;
    }
};

TEST_F(SecondStart, IsRefusedBeforeItTouchesTheRunningJobAndSaysWhy) {
    LoopbackBackend backend;
    backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    // Waits real enough for the unpacker's time limit (thirty seconds) to outlast the other starts,
    // which run without waits.
    m_scale.Set("0.05");   // slow builds (sanitizers) take seconds for each start
    auto running = std::async(std::launch::async, [this] { return Run(kDemoJob); });
    ASSERT_TRUE(WaitFor(m_dir / "unpacking"));
    m_scale.Set("0");
    const fs::path temp = m_dir / "ws" / "Veld" / "Temp" / "Kestrin";
    const auto tempBefore = std::distance(fs::directory_iterator(temp), fs::directory_iterator());

    // The folder reached through a link is the same folder, whatever lock file it holds.
    const fs::path link = m_dir / "link";
    fs::create_directory_symlink(ProgramFolder(), link);
    fs::remove(ProgramFolder() / "Kestrin.lock");
    struct Start {
        const char* what;
        std::vector<std::wstring> arguments;
        fs::path folder;
    };
    std::vector<std::wstring> otherVehicle = kDemoJob;
    otherVehicle[0] = L"XQW77770123456789";
    const Start starts[] = {{"a refused command line", {L"XQW66660123456789", L"MCM21T"}, ProgramFolder()},
                            {"a whole job of another vehicle", otherVehicle, ProgramFolder()},
                            {"a whole job through a link to the folder", otherVehicle, link}};
    int number = 0;
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        const std::string err = RunWithStderr(start.arguments, "start" + std::to_string(++number), start.folder);
        EXPECT_NE(err.find("Im Programmordner '" + ProgramFolder().string() + "' " + kFolderInUse), std::string::npos)
            << err;
        EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), tempBefore)
            << "the running job's temporary folder is as it was";
        EXPECT_FALSE(fs::exists(ProgramFolder() / "Kestrin.old")) << "the running job's log stays where it is";
    }

    // A job in another program folder runs beside it. The running job's thread reads the
    // fixture's program folder, so this one is named here rather than switched there.
    const fs::path legacyFolder = m_dir / "ws" / "KestrinLegacy";
    const auto legacyRun = win32::RunHidden(
        [&] {
            std::vector<std::wstring> command = {Native(legacyFolder / "Kestrin")};
            command.insert(command.end(), kDemoLegacyJob.begin(), kDemoLegacyJob.end());
            return command;
        }(),
        Native(legacyFolder));
    EXPECT_TRUE(legacyRun.started);
    EXPECT_EQ(legacyRun.exitCode, 0);
    const auto legacy = ReadReports(legacyFolder / "Outbox");
    ASSERT_EQ(legacy.size(), 2u);
    EXPECT_EQ(ReportField(legacy[0], "ReturnCode"), "");

    std::ofstream(m_dir / "go") << "";
    EXPECT_EQ(running.get(), 0);

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 8u);
    const auto job = ReportsOf(reports, "XQW66660123456789");
    ASSERT_EQ(job.size(), 2u) << "the refused starts report under no vehicle's FIN";
    for (const auto& report : job) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "");
        EXPECT_EQ(ReportField(report, "Failed"), "");
    }
    const std::wstring log = Log();
    const std::wstring copy = win32::AnsiToWide(ReportLogCopy(job[1]));
    EXPECT_NE(copy.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos);
    EXPECT_EQ(log.substr(0, copy.size()), copy) << "the log copy is the job's own log as it was then";
    EXPECT_EQ(log.find(L"XQW77770123456789"), std::wstring::npos);
    EXPECT_EQ(log.find(win32::Utf8ToWide(kFolderInUse)), std::wstring::npos);

    int refused = 0;
    for (const auto& report : reports) {
        if (ReportField(report, "FIN") == "XQW66660123456789") continue;
        ++refused;
        EXPECT_EQ(ReportField(report, "Failed"), "true");
        EXPECT_EQ(ReportLogCopy(report), "") << "a refused start has no log of its own";
    }
    EXPECT_EQ(refused, 6);
    // Each refused start names its own job's kind: the two DC-flash jobs as such, the line
    // without a road as a download.
    const auto ofKind = [&reports](const char* dataKind, const char* jobKind) {
        return std::count_if(reports.begin(), reports.end(), [&](const std::string& r) {
            return ReportField(r, "FIN") != "XQW66660123456789" && ReportField(r, "DataKind") == dataKind &&
                   ReportField(r, "JobKind") == jobKind;
        });
    };
    EXPECT_EQ(ofKind("PRO", "PRO_PARA"), 4);
    EXPECT_EQ(ofKind("PAR", "PAR_PARA"), 2);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) { return ReportField(r, "ReturnCode") == "020000003"; }),
              3);

    // The ECU as a run alone leaves it.
    const std::string state = TempDir::read(m_dir / "ws" / "Data" / "Cbf" / "MCM21T.state");
    fs::remove_all(m_dir / "ws");
    SetUp();
    std::ofstream(m_dir / "go") << "";
    backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    EXPECT_EQ(Run(kDemoJob), 0);
    EXPECT_EQ(TempDir::read(m_dir / "ws" / "Data" / "Cbf" / "MCM21T.state"), state);
}

// The lock goes with the process that held it: after a job killed halfway, the next start in
// the folder runs. The killed job's unpacker ended with it: nothing of it writes into the
// temporary folder while the next job runs there.
TEST_F(SecondStart, AKilledJobLeavesTheFolderFreeForTheNext) {
    LoopbackBackend backend;
    backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    const fs::path pidFile = m_dir / "job.pid";
    std::vector<std::wstring> command = {L"/bin/sh", L"-c", L"echo $$ > '" + Native(pidFile) + L"'; exec \"$0\" \"$@\"",
                                         Native(ProgramFolder() / "Kestrin")};
    command.insert(command.end(), kDemoJob.begin(), kDemoJob.end());
    m_scale.Set("0.01");
    auto killed = std::async(std::launch::async, [&] { return win32::RunHidden(command, Native(ProgramFolder())); });
    ASSERT_TRUE(WaitFor(m_dir / "unpacking"));
    m_scale.Set("0");
    ::kill(std::stoi(TempDir::read(pidFile)), SIGKILL);
    EXPECT_EQ(killed.get().exitCode, 128 + SIGKILL);
    const int unpacker = std::stoi(TempDir::read(m_dir / "unpacking"));
    // Gone, or ended and not yet reaped by whoever took it over.
    const auto ended = [unpacker] {
        const std::string stat = TempDir::read("/proc/" + std::to_string(unpacker) + "/stat");
        const auto state = stat.rfind(") ");
        return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
    };
    for (int i = 0; i < 400 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended()) << "the killed job's unpacker ended with it";
    std::ofstream(m_dir / "go") << "";   // an unpacker still there would unpack now

    fs::rename(m_dir / "original.flw", m_dir / "ws" / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw");
    fs::remove_all(ProgramFolder() / "Outbox");
    EXPECT_EQ(Run(kDemoJob), 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
}

// A job killed outright (SIGKILL, as a shutdown's last step) cannot empty its temporary folder:
// the next job in the program folder says in its log how many entries of the earlier job it
// found there before it empties them, and then runs as ever.
struct KilledAt {
    const char* name;
    // Killed while its unpacker runs (having written part of the data), else inside the wait
    // after the ECU's reset, with the vehicle's data unpacked.
    bool whileUnpacking;
};

class KilledJobLeftovers : public SecondStart, public ::testing::WithParamInterface<KilledAt> {};

TEST_P(KilledJobLeftovers, TheNextJobLogsWhatItFoundBeforeEmptyingIt) {
    LoopbackBackend backend;
    backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    const fs::path archive = m_dir / "ws" / "Data" / "Fahrzeugdaten" / "XQW66660123456789_1.flw";
    const fs::path received = m_dir / "received.txt";
    ScopedEnv receivedLog("KESTRIN_SIM_RECEIVED_LOG");
    ScopedEnv fullFrom("KESTRIN_FULL_WAIT_FROM");
    std::vector<std::wstring> job = kDemoJob;
    if (GetParam().whileUnpacking) {
        // It unpacks, then hangs as on a share that stalls.
        WriteScript(archive, "#!/bin/sh\n'" + (m_dir / "original.flw").string() + "' \"$@\"\n: > '" +
                                 (m_dir / "unpacked").string() + "'\nexec sleep 60\n");
    } else {
        // The 6 s + 140 s after an MCM21T's reset (without the Euro VI return documentation),
        // the waits before them at scale 0.
        fs::rename(m_dir / "original.flw", archive);
        std::erase(job, std::wstring(L"-EUROVIRUECKDOKU"));
        receivedLog.Set(received.c_str());
        fullFrom.Set("100000");
    }
    const pid_t child = StartChild(job, ChildStart{});
    ASSERT_GT(child, 0);
    const auto inTheMiddle = [&] {
        if (GetParam().whileUnpacking) return fs::exists(m_dir / "unpacked");
        return EcuWasReset(received);
    };
    for (int i = 0; i < 6000 && !inTheMiddle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(inTheMiddle()) << TempDir::read(DialogFile());
    ::kill(child, SIGKILL);
    const int status = WaitChild(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    receivedLog.Set(nullptr);
    fullFrom.Set(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the unpacker ends with the job

    const fs::path temp = m_dir / "ws" / "Veld" / "Temp" / "Kestrin";
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp)) ++left;
    ASSERT_GT(left, 0u) << "the killed job left nothing to find";

    if (GetParam().whileUnpacking) fs::rename(m_dir / "original.flw", archive);
    fs::remove_all(ProgramFolder() / "Outbox");
    fs::remove(ProgramFolder() / "Kestrin.log");
    EXPECT_EQ(Run(kDemoJob), 0);
    const std::wstring log = Log();
    const std::wstring found = L"liegen noch Einträge eines früheren Auftrags (" + std::to_wstring(left) +
                               L"); sie werden gelöscht.";
    const std::size_t foundAt = log.find(found);
    ASSERT_NE(foundAt, std::wstring::npos) << win32::WideToUtf8(log);
    EXPECT_NE(log.rfind(L"Im temporären Ordner '", foundAt), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
    EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp)) << temp;
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledJobLeftovers,
                         ::testing::Values(KilledAt{"WhileUnpacking", true}, KilledAt{"InTheResetWait", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
