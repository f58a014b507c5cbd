#pragma once
// A parametrization run in the test's process: the job as the unpacking leaves it (the demo
// workshop's ECU description and coding file of tools/demo, a parameter list of the job's FIN),
// an ECU session whose runtime the run starts itself, and what the run left: its log, the
// reports in the outbox, the runtime's trace and the ECU's state file.
//
//   class MyTest : public RunFixture {};
//   TEST_F(MyTest, ...) {
//       PrepareJob();                       // the demo's MCM21T, coded from four part numbers
//       EXPECT_EQ(Run(), 1);
//       EXPECT_EQ(FirstReportCode(), "");
//   }
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ParaListFiles.h"
#include "Watchdog.h"
#include "dorvex/Simulation.h"
#include "kestrin/shell/StatusGlobals.h"

// One part of a fault sweep. A sweep over every runtime call of a whole run runs long, so its
// calls are dealt out over parts, each a test of its own that runs beside the others: part
// `index` of `count` takes every count-th call from the index-th on, so the parts together take
// every call once.
struct SweepPart {
    dorvex::sim::FaultKind kind;
    unsigned index;
    unsigned count;
};

// The parts of a sweep in `count` parts for each kind of fault.
inline std::vector<SweepPart> SweepParts(unsigned count,
                                         const std::vector<dorvex::sim::FaultKind>& kinds = {
                                             dorvex::sim::FaultKind::GlobalError, dorvex::sim::FaultKind::Fatal}) {
    std::vector<SweepPart> parts;
    for (const auto kind : kinds) {
        for (unsigned index = 0; index < count; ++index) parts.push_back({kind, index, count});
    }
    return parts;
}

// "GlobalError_1of4": the name of the part in a test's name.
inline std::string SweepPartName(const SweepPart& part) {
    return std::string(part.kind == dorvex::sim::FaultKind::Fatal ? "FatalError" : "GlobalError") + "_" +
           std::to_string(part.index + 1) + "of" + std::to_string(part.count);
}

class RunFixture : public EngineFixture {
public:
    // The demo's ECU description without its access protection: a run codes it without -ZKB.
    static EcuDescription DemoEcu() {
        EcuDescription ecu(EcuDescription::File{KESTRIN_SOURCE_DIR "/tools/demo/MCM21T.cbf"});
        for (auto& did : ecu.Ecu()["uds"]["dids"]) did.erase("securityLevel");
        return ecu;
    }

protected:
    static constexpr const char* kFin = "XQW66660123456789";

    // The part numbers that select the demo coding, and one of another vehicle.
    static std::vector<std::string> DemoList() {
        return {std::string(kFin) + ":A0014479001:002", std::string(kFin) + ":A0014479002:002",
                std::string(kFin) + ":A0014479003:002", std::string(kFin) + ":A0014479004:002",
                "XQW99990123456789:A0014479009:001"};
    }

    // Lays out the job and creates its session; the runtime is not started. The coding file
    // is the demo's, made the ECU's, unless the test gives one of its own.
    void PrepareJob(const EcuDescription& ecu = DemoEcu(), const std::vector<std::string>& list = DemoList(),
                    std::string ccf = {}) {
        m_ecuName = ecu.Name();
        m_dir.write("job/" + m_ecuName + ".cbf", ecu.Text());
        if (ccf.empty()) {
            ccf = TempDir::read(KESTRIN_SOURCE_DIR "/tools/demo/MCM21T.ccf");
            const std::string demoEcu = "\"ecu\": \"MCM21T\"";
            ccf.replace(ccf.find(demoEcu), demoEcu.size(), "\"ecu\": \"" + m_ecuName + "\"");
        }
        m_dir.write("job/" + m_ecuName + ".ccf", ccf);
        // The reader leaves the list as it was: a run of the same test uses it again.
        if (list != m_list || !std::filesystem::exists(m_dir / "job/0014464502.cod")) {
            ASSERT_TRUE(WriteParaList(m_dir / "job/0014464502.cod", list));
            m_list = list;
        }
        std::filesystem::create_directories(m_dir / "temp");
        WriteProgramIni();

        CKestrinApp& app = theApp;
        app.m_sVin = CString(win32::AnsiToWide(kFin));
        app.m_sEcuName = CString(win32::AnsiToWide(m_ecuName));
        app.m_nPin = ecu.Ecu()["resources"][0]["pin"].get<int>();
        app.m_nDriverType = 4;
        app.m_asSubstitution[1] = L"0014464502";
        app.m_sInitJob = L"FN_ExtendedSession";
        app.m_sPreService = L"NONE";
        app.m_sPostService = L"NONE";
        app.m_sResetJob = L"FN_HardReset";
        app.m_sCbfFile = Wide(m_dir / "job" / (m_ecuName + ".CBF"));
        app.m_sCcfFile = Wide(m_dir / "job" / (m_ecuName + ".ccf"));
        app.m_sParaListFile = Wide(m_dir / "job/0014464502.cod");
        app.m_sLogFolder = Wide(m_dir.path());   // where an emission run writes its ECU data file
        app.m_bDcFlash = 1;

        CreateSession();
        ClearLog();
        dorvex::sim::ClearTrace();
        m_waits.Clear();
    }

    // The program ini: the report's keys, the access values, and an ignition driver.
    void WriteProgramIni(const std::string& driver = "PART_J", const std::string& securityAccess = kSecurityAccessSection) {
        m_dir.write("Kestrin.ini", "[Online]\r\nDummyFIN=DUMMYFIN00000000\r\nFlashStatusOk=FLASH_OK\r\n[Dorvex]\r\n"
                                   "DORVEXDriver=" + driver + "\r\n" + securityAccess);
        theApp.m_Properties.Free();
        ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
    }

    void TearDown() override {
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
    }

    int Run() { return Engine().RunDCFlashPara(g_hStatusDialog); }

    // Forgets the last run: a fresh job, log, outbox and simulated world in the same folder.
    void NextRun() {
        RunFixture::TearDown();
        std::filesystem::remove_all(m_dir / "Outbox");
        std::filesystem::remove(m_dir / "job" / (m_ecuName + ".state"));
        RunFixture::SetUp();
    }

    // A runtime call of the last run: its function and its number among that function's calls.
    struct RuntimeCall {
        std::string function;
        unsigned call;
        bool operator==(const RuntimeCall&) const = default;
    };

    // Whether a runtime function can fail: the error readers and the free raise no error of their own.
    static bool Fallible(const std::string& function) {
        return function.find("Error") == std::string::npos && function != "DorvexFree";
    }

    // The runtime calls of the last run that can fail, in their order.
    static std::vector<RuntimeCall> FallibleCalls() {
        std::vector<RuntimeCall> calls;
        std::map<std::string, unsigned> seen;
        for (const auto& entry : dorvex::sim::Trace()) {
            const unsigned call = ++seen[entry.function];
            if (Fallible(entry.function)) calls.push_back({entry.function, call});
        }
        return calls;
    }

    // Runs the job once for each of the calls failing with a global error and once for each
    // failing with the runtime's fatal error (or with the given kinds only). `prepare` lays out
    // the job again; `expect` looks at the run's result.
    template <typename Prepare, typename Expect>
    void RunWithEachCallFailing(const std::vector<RuntimeCall>& calls, Prepare prepare, Expect expect,
                                const std::vector<dorvex::sim::FaultKind>& kinds = {dorvex::sim::FaultKind::GlobalError,
                                                                                    dorvex::sim::FaultKind::Fatal}) {
        for (const auto kind : kinds) {
            for (const RuntimeCall& failing : calls) {
                SCOPED_TRACE(failing.function + " call " + std::to_string(failing.call) +
                             (kind == dorvex::sim::FaultKind::Fatal ? " (fatal)" : " (error)"));
                NextRun();
                prepare();
                InjectFaultAtCall(failing.function, failing.call, kind);
                Watchdog watchdog;
                expect(Run());
            }
        }
    }

    // The part of a sweep's calls that fail in one test, each with the part's kind of fault.
    template <typename Prepare, typename Expect>
    void RunWithEachCallFailing(const std::vector<RuntimeCall>& calls, const SweepPart& part, Prepare prepare,
                                Expect expect) {
        std::vector<RuntimeCall> mine;
        for (std::size_t call = part.index; call < calls.size(); call += part.count) mine.push_back(calls[call]);
        RunWithEachCallFailing(mine, prepare, expect, {part.kind});
    }

    // The return code as the first report carried it ("" for none).
    std::string FirstReportCode() const {
        const auto reports = Reports();
        if (reports.empty()) return "(no report)";
        const std::string code = Field(reports.front(), "ReturnCode");
        return code == "(absent)" ? "" : code;
    }

    // How often the runtime function was called since the job was prepared.
    static int Calls(const std::string& function) {
        const auto trace = dorvex::sim::Trace();
        return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                              [&](const auto& entry) { return entry.function == function; }));
    }

    // What the ECU keeps in its state file beside its description (empty when nothing).
    std::string State() const {
        const auto path = m_dir / "job" / (m_ecuName + ".state");
        return std::filesystem::exists(path) ? TempDir::read(path) : std::string();
    }

    bool Logged(const std::wstring& line) const {
        const auto messages = Messages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }

    std::string m_ecuName;
    std::vector<std::string> m_list;
};
