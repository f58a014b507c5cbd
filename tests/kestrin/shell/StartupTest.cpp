/*
 * Tests the start-up of CKestrinApp in two ways: single pieces called on the global theApp
 * (reading the command line's -COMPAR list, ending without a session, failures of the runtime
 * version, of unpacking and of the log), and whole runs of the program in the demo workshop
 * through the ProgramRun fixture. Every test judges a job by its two reports: the first carries
 * ReturnCode, FIN and PartNumber, and the second carries Failed and the log. The pieces share
 * theApp's fields and g_hStatusDialog, which is set to 0 before each road ends. dorvex::sim is
 * reset after every injected fault so that the fault cannot reach a later test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "JobFixture.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "ScopedEnv.h"
#include "ScopedFileSizeLimit.h"
#include "dorvex/Simulation.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/StatusGlobals.h"
#include "win32/CodePage.h"
#include "win32/Process.h"
#include "win32/Profile.h"

namespace {

namespace fs = std::filesystem;

// ---- Pieces of the start-up on the application object -------------------------------------

class StartupPieces : public JobFixture {};

// The list "CP_BAUDRATE,500000#cp_x,0012#CP_ZERO,0" is split at '#' into name,value pairs, so
// "cp_x,0012" becomes CP_X with 12, and ExtractCmdLine returns 1 for a line it accepts.
TEST_F(StartupPieces, CommunicationParametersComeFromTheCheckedUpperCaseList) {
    CKestrinApp& app = theApp;
    app.m_lpCmdLine = L"FIN ECU 6 Pre Post 1 -COMPAR:CP_BAUDRATE,500000#cp_x,0012#CP_ZERO,0 -d:DC_Flash";
    ASSERT_EQ(app.ExtractCmdLine(), 1);
    app.CreateComParameters();
    ASSERT_NE(app.m_pComParameters, nullptr);
    struct Expected {
        const wchar_t* name;
        int value;
    };
    const Expected expected[] = {{L"CP_BAUDRATE", 500000}, {L"CP_X", 12}, {L"CP_ZERO", 0}};
    // The parameters keep the order of the list, so index i matches expected[i].
    ASSERT_EQ(app.m_pComParameters->GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto* parameter = static_cast<const CComParameter*>(app.m_pComParameters->GetAt(i));
        EXPECT_EQ(parameter->m_sName, CString(expected[i].name)) << i;
        EXPECT_EQ(parameter->m_nValue, expected[i].value) << i;
        // Every parameter taken from the line carries kind 3.
        EXPECT_EQ(parameter->m_nKind, 3) << i;
    }
    // DestroyComParameters leaves the pointer null, so the loop below starts with no parameters
    // made.
    app.DestroyComParameters();
    EXPECT_EQ(app.m_pComParameters, nullptr);

    // A list the check refuses makes no parameter at all, none of its values taken as 0, also
    // after a line whose list was taken.
    for (const wchar_t* list : {L"CP_BAUDRATE,500000#CP_NODIGITS,abc", L"CP_BAUDRATE,500000#NOVALUE"}) {
        SCOPED_TRACE(win32::WideToUtf8(list));
        app.m_lpCmdLine = CString(L"FIN ECU 6 Pre Post 1 -d:DC_Flash -COMPAR:") + list;
        // The first list fails at a value with no digits and the second at an entry with no comma,
        // and either failure refuses the whole line with 0.
        EXPECT_EQ(app.ExtractCmdLine(), 0);
        app.CreateComParameters();
        EXPECT_EQ(app.m_pComParameters, nullptr);
    }
}

// The line has no -COMPAR option, so CreateComParameters has nothing to build.
TEST_F(StartupPieces, WithoutAListThereAreNoCommunicationParameters) {
    theApp.m_lpCmdLine = L"FIN ECU 6 Pre Post 1 -d:DC_Flash";
    theApp.CreateComParameters();
    EXPECT_EQ(theApp.m_pComParameters, nullptr);
}

// Substitution 1, "0014464502", is reported as part number "A0014464502", and the road returns 0
// although it failed, because its code 020000001 goes into the first report.
TEST_F(StartupPieces, NoSessionEndsWithItsCodeAndBothReports) {
    CKestrinApp& app = theApp;
    app.m_sVin = L"WDB9066351S123456";
    app.m_asSubstitution[1] = L"0014464502";
    g_hStatusDialog = 0;
    EXPECT_EQ(app.EndWithoutSession(), 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000001");
    EXPECT_EQ(Field(reports[0], "FIN"), "WDB9066351S123456");
    EXPECT_EQ(Field(reports[1], "Failed"), "true");
    EXPECT_NE(Field(reports[1], "LogBase64"), "(absent)");
    EXPECT_EQ(app.m_sPartNumberText, CString(L"A0014464502"));
}

TEST_F(StartupPieces, AVersionTheRuntimeCannotTellEndsTheRoadWithItsCodeAndBothReports) {
    CKestrinApp& app = theApp;
    app.m_sVin = L"WDB9066351S123456";
    g_hStatusDialog = 0;
    dorvex::sim::Reset();
    // The injected fault makes CNGetDORVEXLibraryVersion fail with number 1010, so the road cannot
    // read the runtime's version.
    dorvex::sim::InjectFault({.function = "CNGetDORVEXLibraryVersion", .number = 1010, .text = "no version"});
    // DoParaDCFlash returns 0 here too, and the failure shows only as 020000016 in the report and
    // as an empty m_sRuntimeVersion.
    EXPECT_EQ(app.DoParaDCFlash(), 0);
    dorvex::sim::Reset();
    EXPECT_EQ(app.m_pSession, nullptr) << "the session is destroyed";
    EXPECT_TRUE(app.m_sRuntimeVersion.IsEmpty());
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"ReadDORVEXLibVersion():"), std::wstring::npos);
    EXPECT_NE(log.find(L"DoParaDCFlash():Die DORVEX-Version konnte nicht ermittelt werden."), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000016");
    EXPECT_EQ(Field(reports[1], "Failed"), "true");
}

TEST_F(StartupPieces, DataThatCannotBeUnpackedEndTheRoadWithItsCodeAndNoSessionLeft) {
    CKestrinApp& app = theApp;
    app.m_sVin = L"WDB9066351S123456";
    app.m_bDcFlash = 1;
    // The temp folder exists, so only the data file missing.pro is absent when the road runs.
    fs::create_directories(m_dir / "temp");
    app.m_sDataFileName = Wide(m_dir / "missing.pro");
    g_hStatusDialog = 0;
    dorvex::sim::Reset();
    EXPECT_EQ(app.DoParaDCFlash(), 0);
    dorvex::sim::Reset();
    EXPECT_EQ(app.m_pSession, nullptr) << "the session is destroyed";
    // No RunDCFlashPara line is logged, so the road ended before the parametrization, with code
    // 020000002.
    EXPECT_EQ(LogText().find(L"RunDCFlashPara()"), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000002");
    EXPECT_EQ(Field(reports[1], "Failed"), "true");
}

// A log that refuses its lines (a full disk) before the ECU session starts: neither road
// starts on the ECU, where nothing could be traced; the job ends with "020000003" and both
// reports, and stderr tells of the log once.
TEST_F(StartupPieces, ALogThatRefusesItsLinesEndsTheJobBeforeTheEcu) {
    // A member pointer lets the same checks run over both DoParaDCFlash and DoParaLegacy.
    struct Road {
        const char* name;
        int (CKestrinApp::*run)();
    };
    const Road roads[] = {{"DC-flash", &CKestrinApp::DoParaDCFlash}, {"legacy", &CKestrinApp::DoParaLegacy}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road starts from an empty outbox, a reset job and a reopened log, so the first
        // road's reports and log lines do not count for the second.
        fs::remove_all(m_dir / "Outbox");
        ResetJob();
        theApp.m_LogFile.Close();
        OpenLog();
        CKestrinApp& app = theApp;
        app.m_sVin = L"WDB9066351S123456";
        app.m_asSubstitution[1] = L"0014464502";
        app.m_hTavlo = 0;
        g_hStatusDialog = 0;
        dorvex::sim::Reset();
        ::testing::internal::CaptureStderr();
        {
            // While this object is in scope, Kestrin.log cannot grow past its present size, so
            // every further line is refused; the limit ends with the block.
            const ScopedFileSizeLimit full(L"Kestrin.log", fs::file_size(m_dir / "Kestrin.log"));
            // This write is refused before the road runs, and the road's own lines are refused
            // after it, yet stderr must name the log only once.
            app.m_FlashData.WriteLog(&app.m_LogFile, 1, app.m_sClassName, L"InitInstance()", L"eine Zeile");
            EXPECT_EQ((app.*road.run)(), 0);
        }
        const std::string told = ::testing::internal::GetCapturedStderr();
        // An empty trace of the simulated runtime shows that no runtime function was called.
        EXPECT_TRUE(dorvex::sim::Trace().empty()) << "the runtime was called";
        dorvex::sim::Reset();
        EXPECT_EQ(app.m_pSession, nullptr);
        EXPECT_EQ(app.m_hTavlo, TavloHandle{0}) << "no download object was made";
        const std::string line = "Die Logdatei '" + (m_dir / "Kestrin.log").string() + "' konnte nicht geschrieben werden";
        EXPECT_NE(told.find(line), std::string::npos) << told;
        // A second search that starts just past the first match must find nothing.
        EXPECT_EQ(told.find(line, told.find(line) + 1), std::string::npos) << "told once";
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        // The refused log ends the job with 020000003 while the part number is still reported with
        // its "A" prefix.
        ExpectFields(reports[0], {{"ReturnCode", "020000003"}, {"Failed", "true"}, {"PartNumber", "A0014464502"}});
        EXPECT_EQ(Field(reports[1], "Failed"), "true");
    }
}

// ---- The program in the demo workshop -----------------------------------------------------

// The demo's DC-flash job; its part number (-s:) comes last.
const std::vector<std::wstring> kDcFlashJob = {L"XQW66660123456789", L"MCM21T", L"6", L"NONE", L"NONE", L"1",
                                               L"-d:DC_Flash", L"-DriverType:DRIVER_TYPE_CANHS", L"-i:FN_ExtendedSession",
                                               L"-r:FN_HardReset",
                                               L"-s:0014464502"};

TEST_F(ProgramRun, DcFlashJobRunsTheParametrization) {
    // The demo ECU codes only after its unlock, with the key of the back-end.
    LoopbackBackend backend;
    // The back-end's settings are written into the workshop's VELD.INF, where the run finds them.
    backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    std::vector<std::wstring> job = kDcFlashJob;
    // The fourth argument, NONE in the base job, becomes two jobs joined by '#' that ask for a
    // seed and send the key.
    job[3] = L"DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey";
    job.push_back(L"-ZKB");
    EXPECT_EQ(Run(job), 0);
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"EUROVIRUECKDOKU: 0 | EPA10RUECKDOKU: 0 | EUROMOT4RUECKDOKU: 0\n"), std::wstring::npos);
    EXPECT_NE(log.find(L"Historie des Datensatzes: 001"), std::wstring::npos);
    EXPECT_NE(log.find(L"ReadDORVEXLibVersion():Version DORVEX: 5.20.1; Datum: "), std::wstring::npos);
    EXPECT_NE(log.find(L"RunDCFlashPara():ReturnCode:0"), std::wstring::npos);
    EXPECT_NE(log.find(L">>>OK-BUTTON"), std::wstring::npos) << "the job ends with the operator's OK";
    // This trace line is written only at debug level 4, and the default level is lower.
    EXPECT_EQ(log.find(L"InitInstance()-> CreateCom"), std::wstring::npos) << "only at debug level 4";
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    // A job that went well reports an empty ReturnCode.
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
    // A single run leaves no Kestrin.old behind, in contrast with the second run in the next test.
    EXPECT_FALSE(fs::exists(ProgramFolder() / "Kestrin.old"));
}

TEST_F(ProgramRun, DebugLevelFourTracesTheRoadAndASecondRunKeepsTheFirstLog) {
    SetIni(L"FILES", L"DebugLevel", L"4");
    EXPECT_EQ(Run(kDcFlashJob), 0);
    // The second run moves the first run's log to Kestrin.old before it logs.
    EXPECT_EQ(Run(kDcFlashJob), 0);
    EXPECT_NE(Log().find(L"--- InitInstance()-> CreateCom... ---\r\n"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(ProgramFolder() / "Kestrin.old"));
}

TEST_F(ProgramRun, MissingDataEndsBeforeTheStatusDialogWithBothReports) {
    std::vector<std::wstring> job = kDcFlashJob;
    // No demo data exist for this VIN, so the job ends with 020000010 before the status dialog is
    // shown.
    job[0] = L"XQW66660999999999";
    EXPECT_EQ(Run(job), 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("<ReturnCode>020000010</ReturnCode>"), std::string::npos);
    const std::wstring log = Log();
    EXPECT_EQ(log.find(L">>>OK-BUTTON"), std::wstring::npos) << "no status dialog, so no OK button";
    EXPECT_EQ(log.find(L"RunDCFlashPara()"), std::wstring::npos);
}

// The demo's data carry no part number the job could name: an engine ECU of EPA10 or
// EUROMOT4 documentation finds them without the hardware check, any other job does not.
TEST_F(ProgramRun, EngineEcusWithEpa10OrEuromot4DocumentationSkipTheHardwareCheck) {
    struct Case {
        const wchar_t* flag;
        bool found;
    };
    // The flags are matched without regard to case, so "-euromot4rueckdoku" counts like its
    // upper-case form; EUROVIRUECKDOKU and no flag still need the hardware check.
    const Case cases[] = {{L"-EPA10RUECKDOKU", true}, {L"-euromot4rueckdoku", true}, {L"-EUROVIRUECKDOKU", false},
                          {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag ? win32::WideToUtf8(c.flag) : "no flag");
        fs::remove_all(ProgramFolder() / "Outbox");
        // Dropping the last element removes -s:, so the job names no part number.
        std::vector<std::wstring> job(kDcFlashJob.begin(), kDcFlashJob.end() - 1);   // without -s:
        if (c.flag) job.push_back(c.flag);
        EXPECT_EQ(Run(job), 0);
        // When the data are found, the parametrization runs and the first report carries no
        // 020000010.
        EXPECT_EQ(Log().find(L"RunDCFlashPara()") != std::wstring::npos, c.found);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].find("<ReturnCode>020000010</ReturnCode>") == std::string::npos, c.found);
    }
}

// The line's communication parameters reach the ECU's channel as the check read them; a list
// the check refuses ends the job before any of it is made.
TEST_F(ProgramRun, CommunicationParametersOfTheLineReachTheChannelOnlyWhenTheLineIsTaken) {
    std::vector<std::wstring> job = kDcFlashJob;
    // Both the option and the name may be in lower case, and the value "0500000" is read as
    // 500000, which the log shows as CP_BAUDRATE '500000'.
    job.push_back(L"-compar:cp_baudrate,0500000");
    EXPECT_EQ(Run(job), 0);
    EXPECT_NE(Log().find(L"COM-Parameter (CmdLine) wird übernommen: Name = 'CP_BAUDRATE', Wert = '500000'"),
              std::wstring::npos);

    // Emptying the outbox lets Reports see only the second run.
    fs::remove_all(ProgramFolder() / "Outbox");
    // The trailing "x" in "3x" refuses the whole line, so no parameter is logged, even
    // CP_BAUDRATE, which was valid on its own.
    job.back() = L"-COMPAR:CP_BAUDRATE,500000#CP_REQREPCOUNT,3x";
    EXPECT_EQ(Run(job), 0);
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"Parameter wrong: <-COMPAR:CP_BAUDRATE,500000#CP_REQREPCOUNT,3x>"), std::wstring::npos) << log;
    EXPECT_EQ(log.find(L"COM-Parameter (CmdLine)"), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000009");
}

// The process's exit code carries no result of the job: the reports do.
TEST_F(ProgramRun, ARefusedCommandLineEndsTheProcessWithoutAJob) {
    // Two arguments are too few for a job, so the first report holds 020000009 while the process
    // still returns 0.
    EXPECT_EQ(Run({L"XQW66660123456789", L"MCM21T"}), 0);
    EXPECT_EQ(Log().find(L"RunDCFlashPara()"), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("<ReturnCode>020000009</ReturnCode>"), std::string::npos);
}

// A job that ends before its options are read (here at a pin that is no number) still
// reports its own kind: a DC-flash job of either road as such, any other as a download.
TEST_F(ProgramRun, AJobThatEndsBeforeItsOptionsAreReadReportsItsKind) {
    struct Case {
        const wchar_t* road;
        const char* dataKind;
    };
    // The road's name is compared with its case: "-d:dc_flash" is not taken as DC-flash and
    // reports PAR, like a line with no road.
    const Case cases[] = {{L"-d:DC_Flash", "PRO"}, {L"-d:DC_Flash_PL_uncoded", "PRO"}, {L"-d:dc_flash", "PAR"},
                          {nullptr, "PAR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road ? win32::WideToUtf8(c.road) : "no road");
        fs::remove_all(ProgramFolder() / "Outbox");
        // The third argument, "6x", is no number, so the line is refused with 020000009 before the
        // options after it are read.
        std::vector<std::wstring> job = {L"XQW66660123456789", L"MCM21T", L"6x", L"NONE", L"NONE", L"1"};
        if (c.road) job.push_back(c.road);
        EXPECT_EQ(Run(job), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000009");
        for (const std::string& report : reports) {
            EXPECT_EQ(ReportField(report, "DataKind"), c.dataKind);
            // Each report names the job kind as the data kind followed by "_PARA", for example
            // "PRO_PARA".
            EXPECT_EQ(ReportField(report, "JobKind"), std::string(c.dataKind) + "_PARA");
        }
    }
}

}  // namespace
