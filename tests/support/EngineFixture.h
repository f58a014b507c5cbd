#pragma once
// The engine on a simulated ECU: a job (JobFixture) whose session comes from BroskCreateSgCom on
// the simulated runtime, with channel 1 opened through Brosk on one of the shared test ECUs
// (tests/support/ecus, adapted through EcuDescription); a fixed clock (2026-03-05 14:07:09
// UTC), runtime 5.20.1 of "Mar 14 2019", debug level 1, the status dialog recorded, the waits recorded, a fresh engine, and
// the log read back as its messages.
//
//   class MyTest : public EngineFixture {};
//   TEST_F(MyTest, ...) {
//       StartEcu(EcuDescription("MCM21T").Refuse("22 F1 50", 0x22));
//       EXPECT_EQ(Engine().ReadGPDVersion(Session(), 1, Log()), 1);
//       EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"GPD-Version: 1.4.0"}));
//       EXPECT_EQ(Requests(), (std::vector<std::string>{...}));   // what the ECU received
//   }
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "EcuDescription.h"
#include "JobFixture.h"
#include "ScopedWaitRecord.h"
#include "StatusRecorder.h"
#include "dorvex/Simulation.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "brosk/jobs/Brosk.h"
#include "win32/Clock.h"

class EngineFixture : public JobFixture {
public:
    // The simulated runtime fails the function once; tables of cases call these outside a test.
    static void InjectFault(const char* function, dorvex::sim::FaultKind kind, const char* text = "injected") {
        InjectFaultAtCall(function, 1, kind, text);
    }

    // The fault hits the function's call-th call only (counted from the injection).
    static void InjectFaultAtCall(const std::string& function, unsigned call, dorvex::sim::FaultKind kind,
                                  const char* text = "injected") {
        dorvex::sim::Fault fault;
        fault.function = function;
        fault.call = call;
        fault.kind = kind;
        fault.number = 1001;
        fault.text = text;
        dorvex::sim::InjectFault(fault);
    }

protected:
    using JobFixture::JobFixture;

    // 2026-03-05 14:07:09 UTC: log lines begin with "140709:".
    static constexpr std::time_t kNow = 1772719629;

    void SetUp() override {
        JobFixture::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        win32::SetClockForTesting([] { return kNow; });
        dorvex::sim::Reset();
        theApp.m_nDebugLevel = 1;
    }

    void TearDown() override {
        CKestrinApp& app = theApp;
        // What the engine's channel openings left (a reload's reopen, for one).
        m_engine.DestroyComParameterArray(&m_engine.m_ComParameterArray, 1);
        if (app.m_pSession) {
            BroskCloseCon(app.m_pSession, 1, &app.m_LogFile);
            BroskDestroySgCom(app.m_pSession);
            app.m_pSession = nullptr;
        }
        dorvex::sim::Reset();
        win32::SetClockForTesting({});
        JobFixture::TearDown();
    }

    // Writes the ECU's description and an interface, creates the job's session and opens
    // channel 1 on the ECU's pin 14 with driver type 4. The job's ECU name is the
    // description's; the log, the trace, the ECU's received requests and the waits start
    // empty after it.
    void StartEcu(const EcuDescription& ecu = EcuDescription("MCM21T")) {
        const std::string ecuName = ecu.Name();
        m_dir.write("data/cbf/" + ecuName + ".cbf", ecu.Text());
        CreateSession();
        CKestrinApp& app = theApp;
        app.m_sEcuName = Wide(ecuName);
        app.m_nPin = 14;
        ASSERT_EQ(BroskInitSg(app.m_pSession, &app.m_sEcuName, nullptr, 14, 0, 1, &app.m_LogFile, 0, 0, 4, nullptr), 1)
            << BroskGetErrorText(app.m_pSession);
        ClearLog();
        dorvex::sim::ClearTrace();
        dorvex::sim::ClearReceived(ecuName);
        m_waits.Clear();
    }

    // Writes an interface and the session's property file and creates the job's session on
    // the descriptions of data/cbf; the runtime starts with the first channel (or
    // BroskInitDorvex).
    void CreateSession() {
        std::filesystem::create_directories(m_dir / "data/cbf");
        m_dir.write("data/driver/dorvex.drv", m_interface);
        m_dir.write("Brosk.ini",
                    "[FILES]\r\nDriverPath=driver\\dorvex.drv\r\ncbfPath=cbf\r\nDebugLevel=1\r\n"
                    "[Dorvex]\r\nDORVEXDriver=Part_X\r\n[FPS]\r\nPIN=14\r\n");
        theApp.m_pSession = NewSession();
        ASSERT_NE(theApp.m_pSession, nullptr);
    }

    // A further session on the files that CreateSession wrote; the caller destroys it. The
    // runtime that the job's session started is not this session's: no channel opens on it.
    CSgCom25* NewSession() {
        CString properties = Wide(m_dir / "Brosk.ini");
        CString data = Wide(m_dir / "data") + L"/";
        CString files(L"FILES");
        CString runtime(L"Dorvex");
        return BroskCreateSgCom(&properties, &data, &files, &runtime, &theApp.m_LogFile, 0, 1);
    }

    CDCFlashData& Engine() { return m_engine; }
    static CSgCom25* Session() { return theApp.m_pSession; }
    static CStdioFile* Log() { return &theApp.m_LogFile; }

    // The log's lines without their line ends.
    std::vector<std::wstring> LogLines() const {
        const std::wstring text = LogText();
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // The log's lines without their time ("140709:") at debug levels 1 and 2, the test's
    // folder written as "<dir>".
    std::vector<std::wstring> Messages() const {
        const std::wstring dir = Wide(m_dir.path()).GetString();
        std::vector<std::wstring> messages;
        for (const auto& line : LogLines()) {
            std::wstring message = line.substr(line.find(L':') + 1);
            for (std::size_t at; (at = message.find(dir)) != std::wstring::npos;) message.replace(at, dir.size(), L"<dir>");
            messages.push_back(message);
        }
        return messages;
    }

    // The requests that the job's ECU received, as hex ("22 F1 50"), oldest first.
    static std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        for (const auto& bytes : dorvex::sim::Received(win32::WideToUtf8(theApp.m_sEcuName.GetString()))) {
            std::string hex;
            for (const auto byte : bytes) {
                char text[4];
                std::snprintf(text, sizeof text, hex.empty() ? "%02X" : " %02X", static_cast<unsigned>(byte));
                hex += text;
            }
            requests.push_back(hex);
        }
        return requests;
    }

    // The requests with the key of each key request (27 and an even sub-function) shown as
    // "<key>": a security job sends the key of the seed that its ECU handed out.
    static std::vector<std::string> RequestsKeysHidden() {
        std::vector<std::string> requests = Requests();
        for (std::string& request : requests) {
            if (request.size() > 5 && request.starts_with("27 ") && std::stoi(request.substr(3, 2), nullptr, 16) % 2 == 0) {
                request = request.substr(0, 5) + " <key>";
            }
        }
        return requests;
    }

    // Forgets what the log holds so far (the session's start, for example).
    void ClearLog() {
        theApp.m_LogFile.Close();
        OpenLog();
    }

    // The interface's driver file; a test may give its card an ignition script first.
    std::string m_interface = R"({"interface": {"driverCodes": [4], "cable": 5},
                                  "runtime": {"version": "5.20.1", "compilationDate": "Mar 14 2019"}})";
    StatusRecorder m_status;
    ScopedWaitRecord m_waits;
    CDCFlashData m_engine;
};
