// Whole jobs of both roads in workshops that keep every file's format but change what a job
// uses while it runs: a copy of the program folder that names the same temporary folder, a
// log removed or replaced, an archive that cannot start, a job killed while it unpacks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "DemoRoads.h"
#include "JobRecords.h"
#include "ParaListFiles.h"
#include "PseudoTerminal.h"
#include "win32/CodePage.h"

namespace {

const DemoRoad& kDcFlash = kDemoDcFlashRoad;
const DemoRoad& kLegacy = kDemoLegacyRoad;

// Runs jobs of either road, one after the other, in the same workshop.
class HeldFilesRun : public DemoRoadRun {
protected:
    void Use(const DemoRoad& road) {
        m_road = &road;
        m_programFolder = road.folder;
    }
    // A case of a table begins on the road: no reports, no state of its ECU, and no folder moved
    // away by the case before; the folder a case moves the temporary folder to.
    fs::path BeginCase(const DemoRoad& road) {
        Use(road);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile(road));
        const fs::path moved = m_dir / "moved";
        fs::remove_all(moved);
        return moved;
    }

    const DemoRoad& RoadOf() const override { return *m_road; }

    fs::path Archive(const DemoRoad& road) const {
        return m_dir / "ws" / "Data" / "Fahrzeugdaten" / (win32::WideToUtf8(road.job[0]) + "_1.flw");
    }

    // The road's archive runs the shell commands once, in the temporary folder, before it
    // unpacks: they act while the job holds its log and its temporary folder.
    void BeforeUnpacking(const DemoRoad& road, const std::string& commands) const {
        const fs::path original = m_dir / (std::string(road.name) + ".flw");
        fs::rename(Archive(road), original);
        const fs::path once = m_dir / (std::string(road.name) + ".acted");
        std::ofstream(Archive(road), std::ios::binary)
            << "#!/bin/sh\nif [ ! -e '" << once.string() << "' ]; then : > '" << once.string() << "'\n"
            << commands << "\nfi\nexec '" << original.string() << "' \"$@\"\n";
        fs::permissions(Archive(road), fs::perms::owner_all);
    }

    // The road's archive unpacks first, then runs the shell commands once, in the temporary
    // folder: they act after the unpacking and before the job reads or codes anything.
    void AfterUnpacking(const DemoRoad& road, const std::string& commands) const {
        const fs::path original = m_dir / (std::string(road.name) + ".flw");
        fs::rename(Archive(road), original);
        const fs::path once = m_dir / (std::string(road.name) + ".acted");
        std::ofstream(Archive(road), std::ios::binary)
            << "#!/bin/sh\n'" << original.string() << "' \"$@\"\nrc=$?\nif [ ! -e '" << once.string()
            << "' ]; then : > '" << once.string() << "'\n"
            << commands << "\nfi\nexit $rc\n";
        fs::permissions(Archive(road), fs::perms::owner_all);
    }

    void PutArchiveBack(const DemoRoad& road) const {
        fs::rename(m_dir / (std::string(road.name) + ".flw"), Archive(road));
        fs::remove(m_dir / (std::string(road.name) + ".acted"));
    }

    // Runs the road's job; at each runtime call named, the job stops and the commands given for
    // it run before it goes on.
    void RunStoppedAt(const DemoRoad& road, const std::vector<std::pair<unsigned long, std::string>>& stops) {
        std::string at;
        for (const auto& [call, commands] : stops) at += (at.empty() ? "" : ",") + std::to_string(call) + ":" + std::to_string(SIGSTOP);
        ScopedEnv signalAt{"KESTRIN_SIM_SIGNAL_AT"};
        signalAt.Set(at.c_str());
        const pid_t child = StartChild(road.job, ChildStart{});
        ASSERT_GT(child, 0);
        std::size_t next = 0;
        for (;;) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
            if (!WIFSTOPPED(status)) break;
            if (next < stops.size()) {
                EXPECT_EQ(std::system(stops[next].second.c_str()), 0) << stops[next].second;
                ++next;
            }
            kill(child, SIGCONT);
        }
    }

    // The numbers of the runtime calls in which the job's requests to the ECU left, up to its
    // first request that can change the ECU (the last number), and what the ECU keeps after the
    // job alone.
    std::pair<std::vector<unsigned long>, nlohmann::json> RequestsAlone(const DemoRoad& road) {
        Use(road);
        fs::remove(ReceivedFile());
        LogReceivedRequests();
        EXPECT_EQ(Run(road.job), 0);
        m_receivedLog.Set(nullptr);
        const auto changing = ReadChangingRequests(ReceivedFile(), KeyRequest::DoesNotCount, MalformedLine::Fails);
        EXPECT_FALSE(changing.empty());
        std::vector<unsigned long> calls;
        std::ifstream in(ReceivedFile());
        for (std::string line; std::getline(in, line);) {
            const unsigned long call = std::stoul(line.substr(line.rfind(" #") + 2));
            if (!changing.empty() && call <= changing.front().call && (calls.empty() || calls.back() < call)) {
                calls.push_back(call);
            }
        }
        const nlohmann::json kept = Kept(road);
        for (const fs::path& left : {StateFile(road), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old", ReceivedFile()}) {
            fs::remove_all(left);
        }
        return {calls, kept};
    }

    // A whole job alone: what the ECU keeps then.
    nlohmann::json Alone(const DemoRoad& road) {
        Use(road);
        return RunAlone(road);
    }

    const DemoRoad* m_road = &kDcFlash;
};

// Both reports of a job that went well, the second with the job's own log.
void ExpectSuccess(const std::vector<std::string>& reports, const std::wstring& log) {
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "");
        EXPECT_EQ(ReportField(report, "Failed"), "");
    }
    const std::wstring copy = win32::AnsiToWide(ReportLogCopy(reports[1]));
    EXPECT_FALSE(copy.empty());
    EXPECT_EQ(log.substr(0, copy.size()), copy);
}

// A copy of the program folder keeps its ini, and so the temporary folder of the job that runs
// in the original. A start there while that job holds the folder touches nothing in it: it
// ends with its message and both reports, and the running job codes from its own data.
TEST_F(HeldFilesRun, ASecondProgramFolderOnTheSameTemporaryFolderWaitsForNothingAndTouchesNothing) {
    for (const DemoRoad* road : {&kDcFlash, &kLegacy}) {
        SCOPED_TRACE(road->name);
        const nlohmann::json alone = Alone(*road);
        ASSERT_FALSE(alone.empty());
        const fs::path copy = m_dir / "ws" / (std::string(road->folder) + "Copy");
        fs::copy(ProgramFolder(), copy, fs::copy_options::recursive);
        std::vector<std::wstring> second = road->job;
        second[0] = L"XQW55550123456789";   // another vehicle, whose job would unpack its own data
        std::string command = "(cd '" + copy.string() + "' && ./Kestrin";
        for (const auto& argument : second) command += " '" + win32::WideToUtf8(argument) + "'";
        command += ")";
        // What the temporary folder holds then is the first job's: it is listed before and after.
        BeforeUnpacking(*road, "ls -A > '" + (m_dir / "before").string() + "'; " + command +
                                   " >/dev/null 2>&1; ls -A > '" + (m_dir / "after").string() + "'");
        m_scale.Set("0.01");   // the unpacker's time limit outlasts the second job
        EXPECT_EQ(Run(road->job), 0);
        m_scale.Set("0");

        EXPECT_EQ(TempDir::read(m_dir / "before"), TempDir::read(m_dir / "after"));
        ExpectSuccess(Reports(), Log());
        EXPECT_EQ(Kept(*road), alone) << "coded from its own data";
        const auto refused = ReadReports(copy / "Outbox");
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(ReportField(refused[0], "ReturnCode"), "020000003");
        const std::string told = "Den temporären Ordner '" + TempFolder(*road).string() + "' verwendet bereits ein anderer Auftrag";
        for (const auto& report : refused) {
            EXPECT_EQ(ReportField(report, "Failed"), "true");
            EXPECT_NE(ReportField(report, "FIN"), win32::WideToUtf8(road->job[0]));
        }
        EXPECT_NE(ReportLogCopy(refused[1]).find(win32::WideToAnsi(win32::Utf8ToWide(told))), std::string::npos)
            << ReportLogCopy(refused[1]);
        EXPECT_NE(ReadLogText(copy / "Kestrin.log").find(win32::Utf8ToWide(told)), std::wstring::npos);

        // Once the first job has ended, the copy's job runs there.
        fs::remove_all(copy / "Outbox");
        fs::rename(m_dir / (std::string(road->name) + ".flw"), Archive(*road));
        fs::remove(m_dir / (std::string(road->name) + ".acted"));
        fs::remove(StateFile(*road));
        m_programFolder = copy.filename().string();
        EXPECT_EQ(Run(road->job), 0);
        ExpectSuccess(Reports(), Log());
        EXPECT_EQ(Kept(*road), alone);
        fs::remove_all(copy);
        fs::remove_all(m_dir / "ws" / road->folder / "Outbox");
    }
}

// A log removed or replaced while the job runs is noticed, and never made again at its path:
// the job fails, changes nothing more on the ECU, and both reports carry the job's own log
// (the second one whole, with the lines written after the loss); the file at the path stays
// what the workshop left there.
TEST_F(HeldFilesRun, ALogRemovedOrReplacedDuringTheJobIsTheJobsOwnToItsEnd) {
    struct Case {
        const DemoRoad* road;
        bool replace;
    };
    const Case cases[] = {{&kDcFlash, false}, {&kDcFlash, true}, {&kLegacy, false}, {&kLegacy, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road->name) + (c.replace ? " replaced" : " removed"));
        Use(*c.road);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile(*c.road));
        const fs::path log = ProgramFolder() / "Kestrin.log";
        const std::string other = "\xFF\xFE" + win32::WideToUtf16le(L"a file of the workshop\r\n");
        const fs::path otherFile = m_dir / "other.log";
        std::ofstream(otherFile, std::ios::binary) << other;
        BeforeUnpacking(*c.road, c.replace ? "mv '" + otherFile.string() + "' '" + log.string() + "'"
                                           : "rm '" + log.string() + "'");
        EXPECT_EQ(Run(c.road->job), 0);

        EXPECT_EQ(Kept(*c.road), nlohmann::json::object()) << "the ECU was not changed";
        if (c.replace) {
            EXPECT_EQ(TempDir::read(log), other);
        } else {
            EXPECT_FALSE(fs::exists(log)) << "the log is never made again at its path";
        }
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        const std::string copy = ReportLogCopy(reports[1]);
        EXPECT_NE(copy.find("Kestrin"), std::string::npos) << copy;
        EXPECT_EQ(copy.find("a file of the workshop"), std::string::npos);
        EXPECT_NE(copy.find("020000003"), std::string::npos) << "the lines after the loss: " << copy;
        fs::rename(m_dir / (std::string(c.road->name) + ".flw"), Archive(*c.road));
        fs::remove(m_dir / (std::string(c.road->name) + ".acted"));
        fs::remove(log);
    }
}

// An archive that cannot even start holds no vehicle data the job could use: it is damaged.
TEST_F(HeldFilesRun, AnArchiveThatCannotStartIsDamaged) {
    struct Case {
        const char* what;
        const DemoRoad* road;
        std::string content;
        bool innerPro;   // the DC-flash data file inside the vehicle archive
    };
    const Case cases[] = {
        {"an empty vehicle archive", &kLegacy, "", false},
        {"a plain zip", &kLegacy, std::string("PK\x05\x06", 4) + std::string(18, '\0'), false},
        {"an empty data file", &kDcFlash, "", true},
        {"a plain zip as data file", &kDcFlash, std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(*c.road);
        fs::remove_all(ProgramFolder() / "Outbox");
        const fs::path saved = m_dir / "saved.flw";
        fs::copy_file(Archive(*c.road), saved, fs::copy_options::overwrite_existing);
        if (c.innerPro) {
            const fs::path online = m_dir / "ws" / "Data" / "Online" / "XQW66660123456789";
            const fs::path vehicle = m_dir / "vehicle";
            fs::remove_all(vehicle);
            fs::create_directories(vehicle / "pro");
            std::ofstream(vehicle / "pro" / fs::directory_iterator(online)->path().filename(), std::ios::binary)
                << c.content;
            Pack(Archive(*c.road), vehicle);
        } else {
            std::ofstream(Archive(*c.road), std::ios::binary | std::ios::trunc) << c.content;
        }
        EXPECT_EQ(Run(c.road->job), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000010");
        EXPECT_NE(ReportLogCopy(reports[1]).find("kann nicht verwendet werden"), std::string::npos);
        EXPECT_EQ(Kept(*c.road), nlohmann::json::object());
        fs::copy_file(saved, Archive(*c.road), fs::copy_options::overwrite_existing);
    }
}

// What the job holds is looked at before every request that can change the ECU: its
// temporary folder replaced by another one (filled with data as another job would fill it),
// removed, or its log cut in place, before or after the unpacking, or after the job read its
// data, between two of its requests to the ECU (the runtime call just before its first request
// that can change the ECU: only the gate to the ECU looks then). The job changes nothing on the
// ECU and fails with 020000003; its reports say why.
TEST_F(HeldFilesRun, AHoldLostBetweenTheStartAndTheCodingChangesNothingOnTheEcu) {
    enum class Moment { BeforeUnpacking, AfterUnpacking, BeforeTheFirstChange };
    struct Case {
        const char* what;
        Moment moment;
        std::string commands;   // %T: the temporary folder, %L: the log, %M: a place outside
        const char* told;       // in the second report's log copy
    };
    const Case cases[] = {
        {"temporary folder replaced by a copy", Moment::AfterUnpacking,
         "mv '%T' '%M' && mkdir '%T' && cp -R '%M/.' '%T/'", "nicht mehr der Ordner"},
        {"temporary folder removed", Moment::AfterUnpacking, "mv '%T' '%M'", "nicht mehr der Ordner"},
        // A lost log tells its loss on stderr; its copy carries the lines after the loss.
        {"log cut after the unpacking", Moment::AfterUnpacking, ": > '%L'", "020000003"},
        {"log cut before the unpacking", Moment::BeforeUnpacking, ": > '%L'", "020000003"},
        {"temporary folder replaced by a copy before the first change", Moment::BeforeTheFirstChange,
         "mv '%T' '%M' && mkdir '%T' && cp -R '%M/.' '%T/'", "nicht mehr der Ordner"},
        {"temporary folder removed before the first change", Moment::BeforeTheFirstChange, "mv '%T' '%M'",
         "nicht mehr der Ordner"},
        {"log cut before the first change", Moment::BeforeTheFirstChange, ": > '%L'", "020000003"},
    };
    for (const DemoRoad* road : {&kDcFlash, &kLegacy}) {
        const auto requests = RequestsAlone(*road).first;
        ASSERT_FALSE(requests.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road->name) + ": " + c.what);
            const fs::path moved = BeginCase(*road);
            std::string commands = c.commands;
            for (const auto& [mark, path] : {std::pair{std::string("%T"), TempFolder(*road)},
                                             std::pair{std::string("%L"), ProgramFolder() / "Kestrin.log"},
                                             std::pair{std::string("%M"), moved}}) {
                for (std::size_t at = commands.find(mark); at != std::string::npos; at = commands.find(mark)) {
                    commands.replace(at, mark.size(), path.string());
                }
            }
            if (c.moment == Moment::BeforeTheFirstChange) {
                RunStoppedAt(*road, {{requests.back() - 1, commands}});
            } else {
                if (c.moment == Moment::AfterUnpacking) {
                    AfterUnpacking(*road, commands);
                } else {
                    BeforeUnpacking(*road, commands);
                }
                EXPECT_EQ(Run(road->job), 0);
                PutArchiveBack(*road);
            }
            fs::create_directories(TempFolder(*road));

            EXPECT_EQ(Kept(*road), nlohmann::json::object()) << "the ECU was not changed";
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
            for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
            EXPECT_NE(win32::AnsiToWide(ReportLogCopy(reports[1])).find(win32::Utf8ToWide(c.told)), std::wstring::npos)
                << ReportLogCopy(reports[1]);
            fs::remove_all(moved);
        }
    }
}

// Two jobs' temporary folders never nest: a copy of the program folder whose temporary folder
// lies in the running job's, or holds it, is refused before it empties or unpacks anything,
// with a message that names both folders; the running job codes from its own data.
TEST_F(HeldFilesRun, ATemporaryFolderInsideOrAroundARunningJobsIsRefused) {
    struct Case {
        const char* what;
        const wchar_t* running;   // the running job's TempPath
        const wchar_t* copy;      // the copy's
    };
    const Case cases[] = {
        {"inside", L"Kestrin", L"Kestrin/B"},
        {"around", L"Kestrin/A/B", L"Kestrin/A"},
    };
    const DemoRoad& road = kDcFlash;
    Use(road);
    const nlohmann::json alone = Alone(road);
    ASSERT_FALSE(alone.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(road);
        const fs::path veldTemp = m_dir / "ws" / "Veld" / "Temp";
        fs::remove_all(veldTemp / "Kestrin");
        SetIni(L"FILES", L"TempPath", c.running);
        const fs::path copy = m_dir / "ws" / "KestrinNested";
        fs::remove_all(copy);
        fs::copy(ProgramFolder(), copy, fs::copy_options::recursive);
        WritePrivateProfileString(L"FILES", L"TempPath", c.copy, Native(copy / "Kestrin.ini").c_str());
        const fs::path copyTemp = veldTemp / win32::WideToUtf8(c.copy);
        std::string command = "(cd '" + copy.string() + "' && ./Kestrin";
        for (const auto& argument : road.job) command += " '" + win32::WideToUtf8(argument) + "'";
        command += ") > '" + (m_dir / "nested.txt").string() + "' 2>&1";
        BeforeUnpacking(road, command);
        m_scale.Set("0.01");
        EXPECT_EQ(Run(road.job), 0);
        m_scale.Set("0");
        PutArchiveBack(road);

        ExpectSuccess(Reports(), Log());
        EXPECT_EQ(Kept(road), alone) << "coded from its own data";
        const auto refused = ReadReports(copy / "Outbox");
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(ReportField(refused[0], "ReturnCode"), "020000003");
        const std::wstring told = win32::Utf8ToWide(TempDir::read(m_dir / "nested.txt")) + ReadLogText(copy / "Kestrin.log");
        EXPECT_NE(told.find(L"den ein anderer Auftrag hält"), std::wstring::npos) << win32::WideToUtf8(told);
        const std::wstring runningTemp = win32::WidePath(veldTemp / c.running);
        EXPECT_NE(told.find(runningTemp), std::wstring::npos) << "names the other job's folder";
        EXPECT_NE(told.find(win32::WidePath(copyTemp)), std::wstring::npos) << "names its own";
        fs::remove_all(copy);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile(road));
        fs::remove_all(veldTemp / "Kestrin");
        SetIni(L"FILES", L"TempPath", L"Kestrin");
    }
}


// Another job's data for the same vehicle, as a copy of the program folder would unpack them
// into a temporary folder made anew at the job's path: the DC-flash parameter list without the
// parameters that set the coding's fragments (the ECU would keep the default string), the
// legacy parameter source with other bytes in its download group.
class ReadThroughTheHold : public HeldFilesRun {
protected:
    // A shell command that fills the folder %T with the other data, from a copy of %M. Made once
    // per test and road: every case fills its folder with the same data, and the legacy source
    // comes from the generator, a program start of seconds under the sanitizers.
    const std::string& OtherData(const DemoRoad& road) {
        const auto [made, first] = m_otherData.try_emplace(&road);
        if (first) made->second = MakeOtherData(road);
        return made->second;
    }

    std::string MakeOtherData(const DemoRoad& road) const {
        const fs::path tool = fs::path(KESTRIN_BIN_DIR) / "make-paramsource";
        if (&road == &kDcFlash) {
            const fs::path list = m_dir / "other.cod";
            const std::string fin = win32::WideToUtf8(road.job[0]);
            EXPECT_TRUE(WriteParaList(list, {fin + ":A0014479001:002", fin + ":A0014479002:002"}));
            return "cp -R '%M/.' '%T/' && cp '" + list.string() +
                   "' '%T/0014464502.cod' && for f in '%T'/*/*.ccf; do if [ -f \"$f\" ]; then sed -i "
                   "'s/00 00 00 01/00 00 00 02/' \"$f\"; fi; done";
        }
        const std::string fin = win32::WideToUtf8(road.job[0]);
        const std::string part = "0004461402";
        std::string text = fin + "00000" + part + "\n";
        char line[128];
        const struct {
            const char* block;
            const char* mode;
            int from, to;
            const char* type;
            const char* value;
        } records[] = {{"0004471002", "34", 1, 8, "H", "50"},   {"0004471002", "34", 9, 16, "H", "07"},
                       {"0004471002", "34", 17, 24, "H", "02"},  {"0004471002", "34", 25, 32, "H", "00"},
                       {"0004471002", "34", 33, 40, "C", ""},    {"0004471002", "34", 41, 48, "C", ""},
                       {"0004471002", "34", 49, 64, "D", "4661"}, {"0004471002", "34", 65, 72, "E", "201"},
                       {"0004471002", "34", 73, 75, "B", "110"},  {"0004471002", "34", 76, 80, "B", "10101"},
                       {"0004471002", "34", 81, 96, "I", "CAFE"}};
        for (const auto& r : records) {
            std::snprintf(line, sizeof line, "%s00000%s%s000%03d%03d%s%s\n", fin.c_str(), r.block, r.mode, r.from,
                          r.to, r.type, r.value);
            text += line;
        }
        const fs::path source = m_dir / "other-source.txt";
        std::ofstream(source, std::ios::binary) << text;
        const fs::path made = m_dir / "other-legacy.cod";
        EXPECT_EQ(std::system(("'" + tool.string() + "' '" + made.string() + "' 3 < '" + source.string() + "'").c_str()), 0);
        return "cp -R '%M/.' '%T/' && for f in '%T'/morvik/*.cod; do if [ -f \"$f\" ]; then cp '" + made.string() +
               "' \"$f\"; fi; done";
    }

    // Starts the road's job anew (no reports, an ECU never changed) and gives the shell commands
    // that copy the job's own data (%T) to %M and make the other data from them at other: for a
    // change of the job's files while it runs, through Filled.
    std::string OtherDataBeside(const DemoRoad& road, const fs::path& own, const fs::path& other) {
        Use(road);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile(road));
        fs::remove_all(own);
        fs::remove_all(other);
        std::string fill = OtherData(road);
        for (std::size_t at = fill.find("%T"); at != std::string::npos; at = fill.find("%T")) {
            fill.replace(at, 2, other.string());
        }
        return "cp -R '%T' '%M' && mkdir '" + other.string() + "' && " + fill;
    }

    // The last archive that the job runs (the DC-flash data file inside the vehicle's archive,
    // the legacy vehicle archive itself) runs the commands once after it unpacked.
    void AfterTheLastUnpacking(const DemoRoad& road, const std::string& commands) {
        if (&road == &kLegacy) {
            AfterUnpacking(road, commands);
            return;
        }
        UnpackedVehicleData data;
        UnpackVehicleData(data);
        if (HasFatalFailure()) return;
        const auto& [pro, content, vehicle] = data;
        const fs::path real = m_dir / "real.pro";
        Pack(real, content);
        const fs::path once = m_dir / "pro.acted";
        fs::remove(once);
        std::ofstream(vehicle / "pro" / pro.filename(), std::ios::binary)
            << "#!/bin/sh\n'" << real.string() << "' \"$@\"\nrc=$?\nif [ ! -e '" << once.string() << "' ]; then : > '"
            << once.string() << "'\n"
            << commands << "\nfi\nexit $rc\n";
        fs::permissions(vehicle / "pro" / pro.filename(), fs::perms::owner_all);
        fs::rename(Archive(road), m_dir / (std::string(road.name) + ".flw"));
        Pack(Archive(road), vehicle);
    }

    std::string Filled(std::string commands, const DemoRoad& road, const fs::path& moved) const {
        for (const auto& [mark, path] : {std::pair{std::string("%T"), TempFolder(road)}, std::pair{std::string("%M"), moved}}) {
            for (std::size_t at = commands.find(mark); at != std::string::npos; at = commands.find(mark)) {
                commands.replace(at, mark.size(), path.string());
            }
        }
        return commands;
    }

    std::map<const DemoRoad*, std::string> m_otherData;
};

// The temporary folder moved away once its data were unpacked, and another folder with other
// data for the vehicle made at its path: after the last unpacking (before the parameter list
// or source is read), or at each runtime call between the start and the coding, while the job
// reads its data and before it codes them; and the same with the job's own folder put back
// at the next call. The job reads its own data through the folder it holds: it codes its ECU
// with them, or refuses while its folder is not at its path; it never codes the other data.
// One test per road, so that ctest runs the two side by side (each a whole job per case).
class ReadThroughTheHoldOfRoad : public ReadThroughTheHold, public ::testing::WithParamInterface<const DemoRoad*> {};

TEST_P(ReadThroughTheHoldOfRoad, AnotherFolderAtThePathNeverGivesTheJobItsData) {
    const DemoRoad* road = GetParam();
    const auto [requests, alone] = RequestsAlone(*road);
    ASSERT_FALSE(requests.empty());
    ASSERT_FALSE(alone.empty());
    struct Case {
        std::string what;
        unsigned long call;      // 0: after the last unpacking
        unsigned long putBack;   // the call at which the job's own folder is back; 0: never
    };
    // Between two requests to the ECU (and before the first) the job reads what it reads
    // of its data without asking the ECU anything: each such stretch once, the other folder
    // standing from its first call to its last.
    std::vector<Case> cases = {{"after the last unpacking", 0, 0},
                               {"before the first change", requests.back() - 1, 0}};
    unsigned long from = 1;
    for (const unsigned long request : requests) {
        if (request > from) {
            cases.push_back({"from call " + std::to_string(from) + " to " + std::to_string(request - 1), from,
                             std::max(request - 1, from + 1)});
        }
        from = request + 1;
    }
    bool ownDataAfterAReplacement = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(road->name) + ": " + c.what);
        const fs::path moved = BeginCase(*road);
        const std::string replace = Filled("mv '%T' '%M' && mkdir '%T' && " + OtherData(*road), *road, moved);
        std::vector<std::pair<unsigned long, std::string>> stops;
        if (c.call == 0) {
            AfterTheLastUnpacking(*road, replace);
        } else {
            stops.emplace_back(c.call, replace);
            if (c.putBack != 0) stops.emplace_back(c.putBack, Filled("rm -rf '%T' && mv '%M' '%T'", *road, moved));
        }
        RunStoppedAt(*road, stops);
        if (c.call == 0) {
            PutArchiveBack(*road);
            fs::remove(m_dir / "pro.acted");
        }

        const nlohmann::json kept = Kept(*road);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        if (kept.empty()) {
            EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
            EXPECT_NE(ReportLogCopy(reports[1]).find("nicht mehr der Ordner"), std::string::npos);
        } else {
            EXPECT_EQ(kept, alone) << "coded from its own data";
            ExpectSuccess(reports, Log());
            ownDataAfterAReplacement = ownDataAfterAReplacement || c.putBack != 0;
        }
        if (c.putBack == 0) {
            EXPECT_EQ(kept, nlohmann::json::object()) << "refused while the folder is another";
        }
        fs::remove_all(moved);
    }
    // The DC-flash job reads its coding file between two requests that look at no hold: a
    // path would have given it the other data there. The legacy job looks at its holds
    // before it reads its source.
    if (road == &kDcFlash) {
        EXPECT_TRUE(ownDataAfterAReplacement) << "a job whose folder came back went on with its own data";
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReadThroughTheHoldOfRoad, ::testing::Values(&kDcFlash, &kLegacy),
                         [](const ::testing::TestParamInfo<const DemoRoad*>& param) { return std::string(param.param->name); });

// The log cut in place by another process (a rotation that copies and truncates, an editor
// that saves in place) at moments from before the first change of the ECU to the job's final
// OK, where the job waits for its operator at a terminal: the job's end tells the lost log.
// Every report the job still owed at the cut fails with 020000003, none says the job went
// well, and the log copy is the job's own lines, never the zeros a write at the old offset
// would leave.
TEST_F(ReadThroughTheHold, ALogCutInPlaceAtAnyMomentIsALostLog) {
    enum class Moment { BeforeTheFirstChange, AtTheFirstChange, AfterTheFirstChange, AtTheFinalOk };
    struct Case {
        const char* what;
        Moment moment;
    };
    const Case cases[] = {{"before the first change", Moment::BeforeTheFirstChange},
                          {"at the first change", Moment::AtTheFirstChange},
                          {"after the first change", Moment::AfterTheFirstChange},
                          {"at the final OK", Moment::AtTheFinalOk}};
    for (const DemoRoad* road : {&kDcFlash, &kLegacy}) {
        const auto [requests, alone] = RequestsAlone(*road);
        ASSERT_FALSE(requests.empty());
        for (const Case& c : cases) {
            // The DC-flash job has sent both its reports when it asks for its final OK.
            if (road == &kDcFlash && c.moment == Moment::AtTheFinalOk) continue;
            SCOPED_TRACE(std::string(road->name) + ": " + c.what);
            Use(*road);
            const fs::path log = ProgramFolder() / "Kestrin.log";
            const fs::path outbox = ProgramFolder() / "Outbox";
            const fs::path atCut = m_dir / "reports-at-cut";
            fs::remove(atCut);
            if (c.moment == Moment::AtTheFinalOk) {
                // The job at a terminal, its operator at the other end.
                std::vector<std::string> texts = {(ProgramFolder() / "Kestrin").string()};
                for (const auto& argument : road->job) texts.push_back(win32::WideToUtf8(argument));
                std::vector<char*> argv;
                for (std::string& text : texts) argv.push_back(text.data());
                argv.push_back(nullptr);
                const std::string folder = ProgramFolder().string();
                PseudoTerminal terminal([&] {
                    if (chdir(folder.c_str()) != 0) return 10;
                    execv(argv[0], argv.data());
                    return 11;
                });
                SKIP_WITHOUT_TERMINAL(terminal);
                ASSERT_TRUE(terminal.WaitFor("Mit Enter bestätigen> ", kHangGuard)) << terminal.Drawn();
                ASSERT_EQ(::truncate(log.c_str(), 0), 0);
                std::ofstream(atCut) << ReadReports(outbox).size();
                terminal.Type("\r");
                EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
            } else {
                const unsigned long first = requests.back();
                const unsigned long call = c.moment == Moment::BeforeTheFirstChange ? first - 1
                                           : c.moment == Moment::AtTheFirstChange   ? first
                                                                                    : first + 2;
                RunStoppedAt(*road, {{call, ": > '" + log.string() + "' && ls -A '" + outbox.string() +
                                                "' 2>/dev/null | wc -l > '" + atCut.string() + "'"}});
            }

            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            const std::size_t owedFrom = std::stoul(TempDir::read(atCut));
            ASSERT_LT(owedFrom, reports.size()) << "a report is still owed at the cut";
            for (std::size_t i = owedFrom; i < reports.size(); ++i) {
                EXPECT_EQ(ReportField(reports[i], "Failed"), "true") << i;
            }
            EXPECT_EQ(ReportField(reports[owedFrom], "ReturnCode"), "020000003");
            // The lines the job wrote after the cut, at the log's new end: with the code, unless
            // the job had told it in its first report already.
            const std::string copy = ReportLogCopy(reports[1]);
            EXPECT_FALSE(copy.empty());
            if (owedFrom == 0) {
                EXPECT_NE(copy.find("020000003"), std::string::npos) << copy;
            }
            EXPECT_EQ(copy.find('\0'), std::string::npos) << "no zeros in the log copy";
            EXPECT_EQ(TempDir::read(log).find(std::string(4, '\0')), std::string::npos) << "no zeros in the log";
            if (c.moment == Moment::BeforeTheFirstChange) {
                EXPECT_EQ(Kept(*road), nlohmann::json::object()) << "the ECU was not changed";
            }
            for (const fs::path& left : {StateFile(*road), outbox, log, ProgramFolder() / "Kestrin.old"}) {
                fs::remove_all(left);
            }
        }
    }
}

// With the log where the workshop system's ini says, a copy of the program folder names the
// running job's log: its starts are refused before they move or open anything, so the
// running job's log and its backup stay as they were, and the running job goes well.
TEST_F(ReadThroughTheHold, AStartWhoseLogAnotherJobHoldsRotatesNothing) {
    const DemoRoad& road = kDcFlash;
    Use(road);
    const nlohmann::json alone = Alone(road);
    SetIni(L"LOG", L"LoggingByHarvelInf", L"1");
    const fs::path logFolder = m_dir / "ws" / "Veld" / "Log" / "Kestrin";
    const fs::path log = logFolder / "Kestrin.log";
    const fs::path backup = logFolder / "Kestrin.old";
    fs::create_directories(logFolder);
    const std::string earlier = "\xFF\xFE" + win32::WideToUtf16le(L"the log of an earlier job\r\n");
    std::ofstream(log, std::ios::binary) << earlier;
    const fs::path copy = m_dir / "ws" / "KestrinCopy";
    fs::copy(ProgramFolder(), copy, fs::copy_options::recursive);
    WritePrivateProfileString(L"FILES", L"TempPath", L"KestrinCopy", Native(copy / "Kestrin.ini").c_str());
    std::string start = "(cd '" + copy.string() + "' && KESTRIN_SIM_SIGNAL_AT= ./Kestrin";
    for (const auto& argument : road.job) start += " '" + win32::WideToUtf8(argument) + "'";
    start += ") >> '" + (m_dir / "copy.txt").string() + "' 2>&1";
    const std::string snapshot = "cp '" + log.string() + "' '" + (m_dir / "log.before").string() + "' && cp '" +
                                 backup.string() + "' '" + (m_dir / "old.before").string() + "'";
    const std::string compare = "cmp '" + log.string() + "' '" + (m_dir / "log.before").string() + "' && cmp '" +
                                backup.string() + "' '" + (m_dir / "old.before").string() + "'";
    // The second and the third start while the job runs; nothing of its log moves.
    RunStoppedAt(road, {{2, snapshot + " && " + start + " && " + start + " && " + compare}});

    EXPECT_EQ(TempDir::read(backup), earlier) << "the backup is the earlier job's log";
    EXPECT_EQ(Kept(road), alone);
    // The job's two reports, and two of each refused start.
    std::vector<std::string> ours;
    int refused = 0;
    // The refused starts' reports went where that station's reports go: beside its log.
    EXPECT_FALSE(fs::exists(copy / "Outbox"));
    for (const auto& report : ReadReports(logFolder / "Outbox")) {
        if (ReportField(report, "Failed") == "true") {
            EXPECT_EQ(ReportField(report, "ReturnCode").empty() ? "020000003" : ReportField(report, "ReturnCode"), "020000003");
            ++refused;
        } else {
            ours.push_back(report);
        }
    }
    EXPECT_EQ(refused, 4);
    ExpectSuccess(ours, ReadLogText(log));
    EXPECT_NE(TempDir::read(m_dir / "copy.txt").find("schreibt bereits ein anderer Auftrag"), std::string::npos)
        << TempDir::read(m_dir / "copy.txt");
    fs::remove_all(copy);
    SetIni(L"LOG", L"LoggingByHarvelInf", L"0");
}

}  // namespace

namespace {

// The files of the held folder replaced, while the job works (at runtime calls from its first
// to just before its first change of the ECU), by links to a folder outside that holds another
// job's data for the vehicle (or its folders by links to whole folders there): the folder is
// still the job's, but what the links name is not. The job never codes the other data: it
// codes its own or refuses.
TEST_F(ReadThroughTheHold, LinksInsideTheHeldFolderNeverGiveTheJobOtherData) {
    for (const DemoRoad* road : {&kDcFlash, &kLegacy}) {
        const auto [requests, alone] = RequestsAlone(*road);
        ASSERT_FALSE(alone.empty());
        std::vector<std::pair<const char*, unsigned long>> cases;
        for (const unsigned long call : {requests.front(), requests[requests.size() / 2], requests.back() - 1}) {
            for (const char* links : {"-type f", "-mindepth 1 -maxdepth 1 -type d"}) cases.emplace_back(links, call);
        }
        for (const auto& [links, call] : cases) {
            SCOPED_TRACE(std::string(road->name) + ": at call " + std::to_string(call) + ", find " + links);
            const fs::path own = m_dir / "own-copy";
            const fs::path other = m_dir / "other-data";
            const std::string commands = Filled(OtherDataBeside(*road, own, other) +
                                                    " && cd '%T' && find . " + links +
                                                    " | while read -r f; do rm -rf \"$f\" && ln -s '" + other.string() +
                                                    "'/\"$f\" \"$f\"; done",
                                                *road, own);
            RunStoppedAt(*road, {{call, commands}});

            const nlohmann::json kept = Kept(*road);
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            if (kept.empty()) {
                // Refused, and told why: as a link where the job met one, else at the gate as a
                // file of its own that no longer stands as it unpacked it.
                EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
                const std::string log = ReportLogCopy(reports[1]);
                EXPECT_TRUE(log.find(win32::WideToAnsi(L"ist eine Verknüpfung")) != std::string::npos ||
                            log.find(win32::WideToAnsi(L"ist keine Datei, die der Auftrag entpackt hat")) != std::string::npos)
                    << log;
            } else {
                EXPECT_EQ(kept, alone) << "coded from its own data, never from the other";
            }
            fs::remove_all(own);
            fs::remove_all(other);
        }
    }
}

}  // namespace

namespace {

// The job's own files in the held folder, while it works (at runtime calls from its first
// request to just before its first change of the ECU), made into another job's data for the
// vehicle without any link: each file that the other data hold otherwise is replaced by a new
// file, written over in place, or replaced by a hard link to the other file outside. The folder
// and its names are still the job's, but these files are not what it unpacked: the job changes
// nothing on the ECU, and says why.
TEST_F(ReadThroughTheHold, FilesTheJobDidNotUnpackNeverReachTheEcu) {
    struct How {
        const char* what;
        const char* command;   // for one file "$f", its other content at "%O/$f"
        bool atEachCall;       // else only just before the first change (the key's request)
    };
    const How hows[] = {
        {"replaced by a new file", "rm -f \"$f\" && cp '%O'/\"$f\" \"$f\"", true},
        {"written over in place", "cat '%O'/\"$f\" > \"$f\"", true},
        {"replaced by a hard link", "rm -f \"$f\" && ln '%O'/\"$f\" \"$f\"", true},
        {"renamed over", "cp '%O'/\"$f\" \"$f.new\" && mv -f \"$f.new\" \"$f\"", false},
        // The other content cut or filled to the file's size, its times put back (cp -p).
        {"written over in place, its size and times kept",
         "s=$(stat -c %s \"$f\") && touch -r \"$f\" '%O'/.times && { cat '%O'/\"$f\"; yes '' | tr '\\n' ' '; } "
         "2>/dev/null | head -c \"$s\" > '%O'/.same && cat '%O'/.same > \"$f\" && touch -r '%O'/.times \"$f\"",
         false},
        // Its content unchanged: a link from outside may write it any time later.
        {"hard linked to from outside", "ln \"$f\" '%O'/\"$(basename \"$f\").$$.link\"", false},
    };
    for (const DemoRoad* road : {&kDcFlash, &kLegacy}) {
        const auto [requests, alone] = RequestsAlone(*road);
        ASSERT_FALSE(alone.empty());
        for (const unsigned long call : {requests.front(), requests.back() - 1}) {
            for (const How& how : hows) {
                if (!how.atEachCall && call != requests.back() - 1) continue;
                SCOPED_TRACE(std::string(road->name) + ": at call " + std::to_string(call) + ", " + how.what);
                const fs::path own = m_dir / "own-copy";
                const fs::path other = m_dir / "other-data";
                std::string change = how.command;
                for (std::size_t at = change.find("%O"); at != std::string::npos; at = change.find("%O")) {
                    change.replace(at, 2, other.string());
                }
                const std::string commands =
                    Filled(OtherDataBeside(*road, own, other) + " && cd '%T' && find . -type f " +
                               "| while read -r f; do if [ -f '" + other.string() + "'/\"$f\" ] && ! cmp -s \"$f\" '" +
                               other.string() + "'/\"$f\"; then " + change + " || exit 1; fi; done",
                           *road, own);
                RunStoppedAt(*road, {{call, commands}});

                EXPECT_EQ(Kept(*road), nlohmann::json::object()) << "the ECU was not changed";
                const auto reports = Reports();
                ASSERT_EQ(reports.size(), 2u);
                EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
                EXPECT_NE(ReportLogCopy(reports[1]).find("keine Datei, die der Auftrag entpackt hat"), std::string::npos)
                    << ReportLogCopy(reports[1]);
                fs::remove_all(own);
                fs::remove_all(other);
            }
        }
    }
}

}  // namespace
