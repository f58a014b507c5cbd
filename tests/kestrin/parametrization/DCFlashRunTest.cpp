// The parametrization run in the test's process against the simulated runtime: a good run,
// failing steps, the unlock with the back-end's key, and the branches of the service lists
// and the hardware check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeyAnswerForms.h"
#include "LoopbackBackend.h"
#include "RunFixture.h"
#include "SanitizerSample.h"
#include "ScopedOperator.h"
#include "SecretSpellings.h"
#include "Undeletable.h"
#include "Watchdog.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "seedkey/SeedKey.h"
#include "win32/Profile.h"

namespace {

using nlohmann::json;

class DCFlashRunTest : public RunFixture {
protected:
    // -ZKB with the demo ECU's seed and key jobs; the key comes from the loopback back-end. The
    // operator cancels a key entry.
    void UnlockWithTheBackEnd(const std::string& securityAccess = kSecurityAccessSection) {
        m_dir.write("Veld/VELD.INF", "[HARVEL]\r\n");
        m_backend.Configure(m_dir / "Veld" / "VELD.INF", 1);
        WriteProgramIni("PART_J", securityAccess + "[Setting]\r\nPathToVeldHarvelInf=" + (m_dir / "Veld").string() +
                                      "\r\nVELDinfName=VELD.INF\r\n");
        theApp.m_bZkb = 1;
        theApp.m_sZkbValue1 = L"DJ_SecurityAccess_RequestSeed";
        theApp.m_sZkbValue2 = L"DJ_SecurityAccess_SendKey";
        m_operator.Use("cancel");
    }

    // A run of the demo's ECU as changed (null: unchanged), with the job as changed after it was prepared.
    int RunChanged(const std::function<void(EcuDescription&)>& changeEcu, const std::function<void()>& changeJob) {
        EcuDescription ecu = DemoEcu();
        if (changeEcu) changeEcu(ecu);
        PrepareJob(ecu);
        if (changeJob) changeJob();
        return Run();
    }

    void ExpectBothReportsAndAClosedLog(bool succeeded) {
        EXPECT_EQ(Reports().size(), 2u);
        EXPECT_EQ(theApp.m_LogFile.IsOpen(), succeeded) << "the log stays open after a good run only";
        EXPECT_TRUE(theApp.m_sReturnCode.IsEmpty()) << "the first report used the code up";
    }

    LoopbackBackend m_backend;
    ScopedOperator m_operator;
};

TEST_F(DCFlashRunTest, AGoodRunCodesTheEcuAndEndsWithBothReportsWithoutACode) {
    Watchdog watchdog;
    PrepareJob();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(FirstReportCode(), "");
    ExpectBothReportsAndAClosedLog(true);
    // Default strings and meanings of the four part numbers: Engine 00 80 5A 01 (retarder on,
    // speed 90 over the default 00 00 00 01), Brakes 00 00 41 42 43 44.
    const json state = json::parse(State());
    EXPECT_EQ(state["dids"]["010A"], "20 00 5A 01");
    EXPECT_EQ(state["dids"]["010B"], "00 00 41 42 43 44");
    EXPECT_EQ(Calls("CMCloseChannel"), 1);
    EXPECT_EQ(Calls("DIRemoveCBF_Files"), 1);
    EXPECT_EQ(Calls("DorvexDestruct"), 1);
    EXPECT_EQ(theApp.m_sCbfFile, Wide(m_dir / "job" / "mcm21t.cbf")) << "only the file's name is lower-cased";
    // The FIN write's own wait and the run's after it, the wait before the reset, the MCM's.
    EXPECT_EQ(m_waits.Waits(), (std::vector<DWORD>{5000, 2000, 2000, 6000, 140000}));
    EXPECT_EQ(state["dids"]["F1A0"], "58 51 57 36 36 36 36 30 31 32 33 34 35 36 37 38 39") << "the FIN";
    EXPECT_TRUE(Logged(L"[Text 52064]")) << "the test thesaurus has no text for it";
    EXPECT_TRUE(Logged(L"ReturnCode:0"));
    EXPECT_TRUE(Engine().m_ComParameterArray.IsEmpty());
}

// A good run whose reports cannot be written: the ECU is coded, but the run does not look
// done to the operator: each lost report is shown, and every one is shown again before the OK
// button, so that the run's success text is not the last the operator reads.
TEST_F(DCFlashRunTest, AGoodRunWhoseReportsAreLostDoesNotEndOnItsSuccessText) {
    Watchdog watchdog;
    PrepareJob();
    const std::filesystem::path full = m_dir / "full-outbox";
    std::filesystem::create_symlink("/dev/full", full);
    WritePrivateProfileString(L"FennikHarvel", L"OutboxFolder", full.wstring().c_str(), theApp.m_sAppIniPath);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(json::parse(State())["dids"]["010A"], "20 00 5A 01") << "the ECU is coded all the same";
    EXPECT_TRUE(Reports().empty());

    m_status.PressOkWhenShown();
    theApp.WaitForOperatorOk();
    const std::wstring row = L"Die R\u00fcckdokumentation konnte nicht geschrieben werden: ";
    const std::wstring job = L", FIN XQW66660123456789, Sachnummer A0014464502";
    const StatusText firstLost{row + L"erster Bericht" + job, 0};
    const StatusText secondLost{row + L"zweiter Bericht" + job, 0};
    const auto& texts = m_status.Texts();
    ASSERT_FALSE(texts.empty());
    // The dialog shows one text at a time: the one that stands at the OK holds every lost
    // report, in its order.
    EXPECT_EQ(texts.back(), (StatusText{firstLost.text + L"\r\n" + secondLost.text, 0}));
    const auto done = std::find(texts.begin(), texts.end(), StatusText{L"[Text 52064]", 0});
    ASSERT_NE(done, texts.end()) << "the run showed its success text";
    EXPECT_NE(std::find(texts.begin(), done, firstLost), done) << "the first report was lost before it";
    EXPECT_TRUE(Logged(firstLost.text));
}

// A good run with the emission documentation whose log is removed or replaced as its second
// report begins: that report notices the loss, fails with the broken job's code and carries
// the job's own log beside the emission XML, never the file that now stands at the log's path.
TEST_F(DCFlashRunTest, AnEmissionRunsSecondReportCarriesTheJobsOwnLogAfterTheLogWasLost) {
    Watchdog watchdog;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        NextRun();
        PrepareJob();
        WriteProgramIni("PART_J", std::string(kSecurityAccessSection) +
                                      "[DCFlash]\r\nHardwarePartNumber=HW\r\nCBFPartNumber=CBF\r\nParameterPartNumber=PARA\r\n");
        theApp.m_bEuroVi = 1;
        const std::filesystem::path log = win32::NativePath(theApp.m_sLogFilePath.str());
        m_status.OnText([&](const std::wstring& text) {
            // The text the run shows as it turns to the second report.
            if (text != L"[Text 126509] EURO 6 ...") return;
            std::filesystem::remove(log);
            if (replace) m_dir.write(log.filename().string(), "another file");
        });
        EXPECT_EQ(Run(), 0);
        m_status.OnText(nullptr);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "Failed"), "");
        EXPECT_EQ(Field(reports[1], "Failed"), "true");
        EXPECT_EQ(Field(reports[1], "ReturnCode"), "020000003");
        EXPECT_NE(Field(reports[1], "XmlBase64"), "") << "the emission XML goes all the same";
        const std::string copy = ReportLogCopy(reports[1]);
        EXPECT_NE(copy.find("ReturnCode:0"), std::string::npos) << copy;
        EXPECT_EQ(copy.find("another file"), std::string::npos);
        EXPECT_EQ(replace ? TempDir::read(log) : std::string(), replace ? "another file" : "");
    }
}

// A run that cannot empty its temporary folder at its end is no success: the ECU is coded, but
// the job's data stay behind, so the run ends with 020000003 and both reports say it failed.
TEST_F(DCFlashRunTest, ARunThatCannotEmptyItsTemporaryFolderFails) {
    Watchdog watchdog;
    PrepareJob();
    m_dir.write("temp/5.20.7/sub/MCM21T.cbf", "unpacked");
    const Undeletable held(m_dir / "temp/5.20.7/sub/MCM21T.cbf");
    if (!held.held()) GTEST_SKIP() << "only root can keep a file from being deleted here";
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(json::parse(State())["dids"]["010A"], "20 00 5A 01") << "the ECU is coded all the same";
    EXPECT_EQ(FirstReportCode(), "020000003");
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "Failed"), "true");
    EXPECT_EQ(Field(reports[0], "PartNumber"), "A0014464502");
    EXPECT_EQ(Field(reports[1], "Failed"), "true");
    EXPECT_TRUE(Logged(L"Der tempor\u00e4re Ordner '<dir>/temp' konnte nicht geleert werden."));
    EXPECT_FALSE(Logged(L"ReturnCode:0"));
    EXPECT_FALSE(Logged(L" -> Ok"));
}

struct FailureCase {
    const char* name;
    std::function<void(EcuDescription&)> ecu;   // null: the demo's ECU
    std::function<void()> job;                  // after the job is prepared
    const char* code;
    int closes;     // CMCloseChannel in the whole run
    int removals;   // DIRemoveCBF_Files
    int stops;      // DorvexDestruct
    std::wstring line;   // a line the log must hold
};

class RunFailureTest : public DCFlashRunTest, public ::testing::WithParamInterface<FailureCase> {};

void Fault(const char* function, dorvex::sim::FaultKind kind = dorvex::sim::FaultKind::GlobalError) {
    EngineFixture::InjectFault(function, kind);
}

TEST_P(RunFailureTest, TheStepsTailEndsTheRunWithItsCode) {
    Watchdog watchdog;
    const FailureCase& c = GetParam();
    EXPECT_EQ(RunChanged(c.ecu, c.job), 0);
    EXPECT_EQ(FirstReportCode(), c.code);
    ExpectBothReportsAndAClosedLog(false);
    EXPECT_EQ(Calls("CMCloseChannel"), c.closes);
    EXPECT_EQ(Calls("DIRemoveCBF_Files"), c.removals);
    EXPECT_EQ(Calls("DorvexDestruct"), c.stops);
    if (!c.line.empty()) {
        EXPECT_TRUE(Logged(c.line)) << win32::WideToUtf8(c.line);
    }
    EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
    EXPECT_EQ(Engine().m_pConfigZKBData, nullptr);
    EXPECT_EQ(Engine().m_pDCFlashStruct, nullptr);
}

// The test's thesaurus has no text for "@50311".
const std::wstring kAborted = L"[Text 50311]";

// The ECU refuses every request that starts with these bytes.
std::function<void(EcuDescription&)> RefuseStartingWith(std::string request, std::string refusal) {
    return [request, refusal](EcuDescription& ecu) {
        ecu.Ecu()["raw"]["rules"].push_back({{"request", request}, {"prefix", true}, {"override", true},
                                             {"answer", {{{"kind", "refuse"}, {"data", refusal}}}}});
    };
}

// The ECU refuses the coding of its Brakes domain.
const auto RefuseBrakes = RefuseStartingWith("2E 01 0B", "7F 2E 22");

// The ECU answers the coding of its Brakes domain positively but keeps another coding.
void KeepsWrongBrakes(EcuDescription& ecu) {
    for (auto& did : ecu.Ecu()["uds"]["dids"])
        if (did["id"] == "010B") did["keepsWrong"] = true;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunFailureTest,
    ::testing::Values(
        FailureCase{"ParameterListMissing", nullptr,
                    [] { std::filesystem::remove(std::filesystem::path(theApp.m_sParaListFile.str())); }, "020000011",
                    0, 0, 0, L"Parameterliste von Morvik nicht gelesen."},
        FailureCase{"RuntimeNeverStarted", nullptr, [] { Fault("DorvexConstruct"); }, "030000014", 0, 0, 0,
                    L"DORVEX nicht gestartet"},
        FailureCase{"DescriptionFileMissing", nullptr, [] { theApp.m_sCbfFile += L".missing"; }, "020000012", 0, 0,
                    1, L"Interner Fehler: CBF-Datei konnte nicht eingebunden werden."},
        // The failed open closes its channel itself; the tail does not.
        FailureCase{"EcuAbsent", [](EcuDescription& ecu) { ecu.Set("present", false); }, nullptr, "020000017", 1,
                    1, 1, L"Keine Verbindung zu 'MCM21T' (0014464502)"},
        FailureCase{"HardwareMismatch", nullptr, [] { theApp.m_asSubstitution[1] = L"0014464503"; }, "020000020",
                    1, 1, 1, L"bNoHWCheck: 0 --> [Text 17209] "},
        FailureCase{"EngineNumberOfAnEpa10Run", [](EcuDescription& ecu) { ecu.Refuse("22 CB 01", 0x31); },
                    [] { theApp.m_bEpa10 = 1; }, "020034697", 1, 1, 1, L"Die Motornummer ist nicht gültig."},
        FailureCase{"CodingRefused", RefuseBrakes, nullptr,
                    "020000013", 1, 1, 1, kAborted},
        FailureCase{"CodingRefusedInAnEmissionRun", RefuseBrakes,
                    [] { theApp.m_bEuroVi = 1; }, "020000013", 1, 1, 1, kAborted},
        // ATC01B compares the configuration CRC between its two passes; the ECU refuses its CRC routine.
        FailureCase{"TwoPassCodingOfATC01B",
                    [](EcuDescription& ecu) {
                        ecu.Set("name", "ATC01B");
                        RefuseStartingWith("31 01 02 2A", "7F 31 31")(ecu);
                    },
                    nullptr, "020000013", 1, 1, 1, kAborted},
        FailureCase{"ChannelCloseFails", nullptr, [] { Fault("CMCloseChannel"); }, "020000023", 1, 1, 1,
                    L"Verbindung zu MCM21T nicht beendet"},
        FailureCase{"ResetRefused", [](EcuDescription& ecu) { ecu.Refuse("11 01", 0x22); }, nullptr, "020000034",
                    1, 1, 1, L""},
        // The unlock job runs before the coding and again before the reset, where it fails.
        FailureCase{"UnlockBeforeResetFails",
                    [](EcuDescription& ecu) {
                        ecu.Set("name", "SPA01T");
                        ecu.Ecu()["services"].push_back(
                            {{"name", "FN_Unlock"}, {"request", "10 03"},
                             {"failures", {{{"attempt", 2}, {"kind", "negative"}, {"number", 2020}, {"text", "refused"}}}}});
                    },
                    [] { theApp.m_sPreService = L"FN_Unlock"; }, "020000018", 1, 1, 1, L"[Text 92646]"},
        // The check opens and closes the channel of its own, and the ECU's CRC differs.
        FailureCase{"ConfigurationCrc", KeepsWrongBrakes, [] { theApp.m_bConfigurationCrc = 1; }, "020000023", 2, 1,
                    1, L"Fehler bei der Überprüfung der ConfigurationCRC."},
        // The documentation opens and closes the channel of its own; the demo ECU lacks its reads.
        FailureCase{"EmissionDocumentation", nullptr, [] { theApp.m_bEuroVi = 1; }, "020000044", 2, 1, 1,
                    L"Die XML-Daten konnten nicht generiert werden. (EPA10/EURO 6)"},
        FailureCase{"DescriptionFileNotRemoved", nullptr, [] { Fault("DIRemoveCBF_Files"); }, "020000019", 1, 1, 1,
                    L"Interner Fehler: CBF-Datei konnte nicht entfernt werden."},
        // A failed ignition cycle leaves the runtime running; the description file is gone already.
        FailureCase{"IgnitionCycleFails", [](EcuDescription& ecu) { ecu.Set("name", "BMS01B"); },
                    [] {
                        WritePrivateProfileString(L"Dorvex", L"DORVEXDriver", L"PART_X", theApp.m_sAppIniPath.GetString());
                        Fault("DorvexCardIgnitionState");
                    },
                    "020000043", 1, 1, 0, L"Die Zündung konnte nicht geprüft werden."},
        FailureCase{"RuntimeNotStopped", nullptr, [] { Fault("DorvexComDestruct"); }, "020000035", 1, 1, 0,
                    L"Die Kommunikationsschicht 'DORVEX' konnte nicht beendet werden."}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// The jobs of the command line reach the ECU as the service lists say: each job answers to
// 31 01 F0 <n>, followed by what its parameter adds.
struct ListCase {
    const char* name;
    std::string ecu;
    const wchar_t* init;
    const wchar_t* unlock;
    const wchar_t* end;
    bool zkb;
    std::string securityAccess;   // the program ini's [SecurityAccess] section
    const char* code;
    std::vector<std::string> jobs;   // the requests 31 01 F0 .. in order
    std::wstring shown = {};         // a message the run shows and logs
};

EcuDescription ListEcu(const std::string& name) {
    EcuDescription ecu = RunFixture::DemoEcu();
    ecu.Set("name", name);
    json& services = ecu.Ecu()["services"];
    const json choice = {{"type", "choice"},
                         {"choices", {"default mode - standard diagnostic mode", "ECU variant coding mode"}}};
    services.push_back({{"name", "FN_Init"}, {"request", "31 01 F0 01"}});
    services.push_back({{"name", "FN_InitChoice"}, {"request", "31 01 F0 01"}, {"preparations", json::array({choice})}});
    services.push_back({{"name", "FN_UnlockValue"}, {"request", "31 01 F0 02"},
                        {"preparations", json::array({{{"type", "uword"}, {"value", 0}}})}});
    services.push_back({{"name", "FN_Unlock"}, {"request", "31 01 F0 03"}});
    services.push_back({{"name", "FN_End"}, {"request", "31 01 F0 04"}});
    services.push_back({{"name", "first"}, {"request", "31 01 F0 05"}});
    services.push_back({{"name", "second"}, {"request", "31 01 F0 06"}});
    services.push_back({{"name", "none"}, {"request", "31 01 F0 07"}});
    services.push_back({{"name", "FN_startDiagnosticSession"}, {"request", "31 01 F0 08"},
                        {"preparations", json::array({choice})}});
    // Each routine answers with the echo of its identifier, as the ECU's own routines do.
    for (const char* routine : {"01", "02", "03", "04", "05", "06", "07", "08"}) {
        const std::string id = std::string("01 F0 ") + routine;
        ecu.Ecu()["raw"]["rules"].push_back(
            {{"request", "31 " + id}, {"prefix", true}, {"override", true}, {"answer", {{{"data", "71 " + id}}}}});
    }
    // The coding needs no session of its own here: the lists decide which jobs run.
    for (json& did : ecu.Ecu()["uds"]["dids"]) did.erase("session");
    return ecu;
}

class ServiceListTest : public DCFlashRunTest, public ::testing::WithParamInterface<ListCase> {
protected:
    std::vector<std::string> Jobs() const {
        std::vector<std::string> jobs;
        for (const std::string& request : Requests()) {
            if (request.rfind("31 01 F0", 0) == 0) jobs.push_back(request);
        }
        return jobs;
    }
};

TEST_P(ServiceListTest, TheEcuRunsTheJobsOfItsCase) {
    const ListCase& c = GetParam();
    PrepareJob(ListEcu(c.ecu));
    WriteProgramIni("PART_J", c.securityAccess);
    CKestrinApp& app = theApp;
    app.m_sInitJob = c.init;
    app.m_sPreService = c.unlock;
    app.m_sPostService = c.end;
    if (c.zkb) UnlockWithTheBackEnd(c.securityAccess);
    EXPECT_EQ(Run(), std::string(c.code).empty() ? 1 : 0);
    EXPECT_EQ(FirstReportCode(), c.code);
    EXPECT_EQ(Jobs(), c.jobs);
    if (!c.shown.empty()) {
        EXPECT_TRUE(Logged(c.shown)) << win32::WideToUtf8(c.shown);
        const auto& texts = m_status.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), StatusText{c.shown, 0}), texts.end()) << "not shown";
    }
}

const std::string kAllValues = kSecurityAccessSection;
const std::string kInitChoice = "31 01 F0 01 01";   // "ECU variant coding mode"
const std::string kDefaultSession = "31 01 F0 08 00";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceListTest,
    ::testing::Values(
        ListCase{"INS", "INS01T", L"FN_InitChoice", L"FN_Unlock", L"FN_End", false, kAllValues, "",
                 {kInitChoice, "31 01 F0 03", kDefaultSession}},
        ListCase{"InsInSmallLetters", "ins01t", L"FN_InitChoice", L"FN_Unlock", L"FN_End", false, kAllValues, "",
                 {kInitChoice, "31 01 F0 03", kDefaultSession}},
        ListCase{"INSTakesNONEAsAName", "INS01T", L"FN_InitChoice", L"NONE", L"FN_End", false, kAllValues,
                 "020000013", {kInitChoice}},
        ListCase{"CPC0", "CPC0", L"FN_InitChoice", L"FN_UnlockValue", L"FN_End", false, kAllValues, "",
                 {kInitChoice, "31 01 F0 02 91 86", "31 01 F0 04"}},
        ListCase{"CPC04TGoesTheOrdinaryWay", "CPC04T", L"FN_Init", L"FN_Unlock", L"FN_End", false, kAllValues, "",
                 {"31 01 F0 01", "31 01 F0 03", "31 01 F0 04"}},
        ListCase{"CPC301T", "CPC301T", L"FN_Init", L"FN_UnlockValue", L"FN_End", false, kAllValues, "",
                 {"31 01 F0 01", "31 01 F0 02 6F 2C"}},
        // The CPC302T's own FIN writer asks the ECU for more than the demo ECU knows.
        ListCase{"CPC302T", "CPC302T", L"FN_Init", L"FN_UnlockValue", L"FN_End", false, kAllValues, "020000015",
                 {"31 01 F0 01", "31 01 F0 02 14 2A"}},
        ListCase{"CPC501T", "cpc501t", L"FN_Init", L"FN_UnlockValue", L"FN_End", false, kAllValues, "",
                 {"31 01 F0 01", "31 01 F0 02 CE C9"}},
        ListCase{"TheValueComesFromTheIni", "CPC301T", L"FN_Init", L"FN_UnlockValue", L"FN_End", false,
                 "[SecurityAccess]\r\nCPC301T=1234\r\n", "", {"31 01 F0 01", "31 01 F0 02 04 D2"}},
        ListCase{"AMissingValueEndsTheRun", "CPC301T", L"FN_Init", L"FN_UnlockValue", L"FN_End", false,
                 "[SecurityAccess]\r\nCPC302T=5162\r\n", "020000011", {},
                 L"Der Zugriffswert 'CPC301T' fehlt in der Sektion [SecurityAccess] der Programm-Ini."},
        // The unlock runs the init job (10 03 here) before its seed job; the coding runs no unlock job.
        ListCase{"ZkbLeavesTheBeforeListEmpty", "MCM21T", L"FN_ExtendedSession", L"FN_Unlock", L"FN_End", true,
                 kAllValues, "", {"31 01 F0 04"}},
        ListCase{"NONEAddsNothing", "MCM21T", L"FN_Init", L"NONE", L"NONE", false, kAllValues, "", {"31 01 F0 01"}},
        ListCase{"NoneIsAName", "MCM21T", L"FN_Init", L"none", L"none", false, kAllValues, "",
                 {"31 01 F0 01", "31 01 F0 07", "31 01 F0 07"}},
        ListCase{"ACM21TSplitsItsUnlock", "ACM21T", L"FN_Init", L"first:second", L"NONE", false, kAllValues, "",
                 {"31 01 F0 01", "31 01 F0 05", "31 01 F0 06"}},
        ListCase{"ACM02TKeepsItWhole", "ACM02T", L"FN_Init", L"first:second", L"NONE", false, kAllValues,
                 "020000011", {}, L"Fehlerhafter Übergabeparameter 'Entriegelung'.."}),
    [](const ::testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

// The branches of the run's end, told by what the ECU received: the FIN over UDS (twice for
// MPC01T/MPC02T), the FIN WORM of a KWP2000 ECU only with -SetFINWORM:, the reset only with a
// reset job, the ignition cycle unless the driver is PART_J.
struct BranchCase {
    const char* name;
    std::function<void(EcuDescription&)> ecu;   // null: the demo's ECU
    std::function<void()> job;
    const char* code;
    std::map<std::string, int> sent;             // how many requests began so
    std::wstring line;                           // a line the log must hold
    std::optional<std::vector<DWORD>> waits;     // the run's waits, when they matter
};

// The demo ECU as a KWP2000 ECU: identification by 1A, coding by local identifiers, the FIN service.
void AsKwp(EcuDescription& ecu) {
    json& e = ecu.Ecu();
    e["protocol"] = "KWP2000";
    e.erase("uds");
    e["idBlock"] = {{"diagVersion", 3}, {"swVersion", 412}, {"manufacturingYear", 35}, {"manufacturingWeek", 7},
                    {"qzNumber", "0014464502"}, {"shortIdCan", "MC2"}};
    e["kwp2000"] = {{"fin", {{"fin", "WDB0000000A000001"}, {"finWorm", "WDB0000000A000002"}, {"counter", 3}}},
                    {"localIds", {{{"id", "0A"}, {"data", "11 22 33 44"}, {"writable", true}, {"length", 4}},
                                  {{"id", "0B"}, {"data", "00 00 00 00 00 00"}, {"writable", true}, {"length", 6}}}}};
    for (json& service : e["services"]) {
        if (service["name"] == "WVC_Engine") service["request"] = "3B 0A";
        if (service["name"] == "WVC_Brakes") service["request"] = "3B 0B";
        if (service["name"] == "FN_ExtendedSession") service["request"] = "10 85";
    }
}

class RunBranchTest : public DCFlashRunTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(RunBranchTest, TheEcuReceivesWhatItsBranchSends) {
    Watchdog watchdog;
    const BranchCase& c = GetParam();
    EXPECT_EQ(RunChanged(c.ecu, c.job), std::string(c.code).empty() ? 1 : 0);
    EXPECT_EQ(FirstReportCode(), c.code);
    const std::vector<std::string> requests = Requests();
    for (const auto& [prefix, count] : c.sent) {
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.rfind(prefix, 0) == 0; }),
                  count)
            << prefix;
    }
    if (!c.line.empty()) {
        EXPECT_TRUE(Logged(c.line)) << win32::WideToUtf8(c.line);
    }
    if (c.waits) {
        EXPECT_EQ(m_waits.Waits(), *c.waits);
    }
}

const std::wstring kPartJ = L">>> driver_Part = 'PART_J': Zündung aus/ein wird umgangen.";

void Named(EcuDescription& ecu, const char* name) { ecu.Set("name", name); }

INSTANTIATE_TEST_SUITE_P(
    End, RunBranchTest,
    ::testing::Values(
        BranchCase{"UdsFinOnce", nullptr, nullptr, "", {{"2E F1 A0", 1}}, L"", {}},
        // Its FIN is written right after the channel opens, in the default session, and after the coding.
        BranchCase{"MPC02TFinTwice",
                   [](EcuDescription& ecu) {
                       Named(ecu, "MPC02T");
                       for (json& did : ecu.Ecu()["uds"]["dids"]) {
                           if (did["id"] == "F1A0") did.erase("session");
                       }
                   },
                   nullptr, "", {{"2E F1 A0", 2}}, L"", {}},
        BranchCase{"KwpWithoutSetFinWorm", AsKwp, nullptr, "", {{"3B 0A", 1}, {"2E 03", 0}, {"31 FA", 0}, {"22 03", 0}}, L"",
                   std::vector<DWORD>{2000, 6000, 140000}},
        BranchCase{"KwpWithSetFinWorm", AsKwp,
                   [] {
                       theApp.m_bSetFinWorm = 1;
                       theApp.m_nFinWormValue = 5;
                   },
                   "", {{"2E 03 06 58 51 57 36", 1}, {"2E 03 0A 39", 1}, {"31 FA FF", 1}, {"31 FA 05", 1}},
                   L"FIN WORM wird geschrieben.", std::vector<DWORD>{2000, 2000, 6000, 140000}},
        BranchCase{"KwpFinWormRefused",
                   [](EcuDescription& ecu) {
                       AsKwp(ecu);
                       ecu.Refuse("31 FA 6F", 0x22);
                   },
                   [] { theApp.m_bSetFinWorm = 1; theApp.m_nFinWormValue = 111; },
                   "020000015", {{"31 FA 6F", 1}, {"11 01", 0}}, L"Die FINWORM konnte nicht gesetzt werden.", {}},
        BranchCase{"EmptyResetJob", nullptr, [] { theApp.m_sResetJob = L""; }, "", {{"11 01", 0}}, L"",
                   std::vector<DWORD>{5000, 2000}},
        BranchCase{"PartJSkipsTheCycle", [](EcuDescription& ecu) { Named(ecu, "BMS01B"); },
                   [] { WritePrivateProfileString(L"Dorvex", L"DORVEXDriver", L"part_j", theApp.m_sAppIniPath.GetString()); },
                   "", {}, kPartJ, {}},
        // Another driver: BMS01B's cycle waits for an ignition that the simulated card never
        // switches off, until the cycle gives up.
        BranchCase{"OtherDriverRunsTheCycle", [](EcuDescription& ecu) { Named(ecu, "BMS01B"); },
                   [] { WritePrivateProfileString(L"Dorvex", L"DORVEXDriver", L"PART_X", theApp.m_sAppIniPath.GetString()); },
                   "020000043", {}, L"Die Zündung wurde nicht innerhalb von 300 Sekunden geschaltet.", {}}),
    [](const ::testing::TestParamInfo<BranchCase>& param) { return std::string(param.param.name); });

// -ZKB: the ECU's coding needs the unlock of level 1, whose key comes from the loopback
// back-end, or from the operator when the back-end gives none.
// NoKeyEntered: the back-end is down and the operator confirms the key entry left empty.
enum class ZkbFault { None, BackEndDown, NoKeyEntered, WrongKey, SeedJobMissing, FatalInTheSeedJob, FatalInTheKeyJob, OutOfMemoryInTheKeyJob };

struct ZkbCase {
    const char* name;
    ZkbFault fault;
    const char* code;
    bool keySent;                      // the key job reached the ECU
    const wchar_t* said = nullptr;     // a line the run logs
};

class ZkbRun : public DCFlashRunTest {
protected:
    static EcuDescription LockedEcu() {
        EcuDescription ecu = DemoEcu();
        for (json& did : ecu.Ecu()["uds"]["dids"]) {
            if (did["id"] == "010A" || did["id"] == "010B") did["securityLevel"] = 1;
        }
        return ecu;
    }

    void PrepareZkbJob() {
        PrepareJob(LockedEcu());
        UnlockWithTheBackEnd();
    }

    // The key of the seed that the ECU hands out first in every run, learnt from a good run.
    std::string KeyOfTheRunsSeed() {
        static std::string key;
        if (key.empty()) {
            PrepareZkbJob();
            EXPECT_EQ(Run(), 1);
            const auto requests = m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation);
            const std::string marker = "id=\"seed\">";
            const std::string& request = requests.at(0);
            const std::size_t at = request.find(marker) + marker.size();
            key = seedkey::KeyTextForSeedText(request.substr(at, request.find('<', at) - at)).value_or("");
            NextRun();
        }
        return key;
    }

    // The runtime call that sent the request, as function and count, from a good run's trace.
    static std::pair<std::string, unsigned> CallThatSent(const std::string& request) {
        std::map<std::string, unsigned> seen;
        for (const auto& entry : dorvex::sim::Trace()) {
            const unsigned call = ++seen[entry.function];
            for (const std::string& message : entry.messages) {
                if (message.rfind("sent " + request, 0) == 0) return {entry.function, call};
            }
        }
        return {};
    }

    // The fallible runtime calls of the unlock in the last run, a good one: those of its init
    // and seed jobs, and those of its key job. A job's calls run from the creation of its
    // service to its deletion.
    struct UnlockCalls {
        std::vector<RuntimeCall> setup;
        std::vector<RuntimeCall> key;
    };
    static UnlockCalls CallsOfTheUnlock() {
        const auto trace = dorvex::sim::Trace();
        const auto sends = [&](std::size_t at, const std::string& request) {
            return std::any_of(trace[at].messages.begin(), trace[at].messages.end(),
                               [&](const std::string& m) { return m.rfind("sent " + request, 0) == 0; });
        };
        const auto first = [&](std::size_t from, const auto& is) {
            for (std::size_t at = from; at < trace.size(); ++at) {
                if (is(at)) return at;
            }
            return trace.size();
        };
        const auto lastBefore = [&](std::size_t before, const auto& is) {
            for (std::size_t at = before; at-- > 0;) {
                if (is(at)) return at;
            }
            return trace.size();
        };
        const auto named = [&](const char* function) { return [&trace, function](std::size_t at) { return trace[at].function == function; }; };
        const std::size_t seed = first(0, [&](std::size_t at) { return sends(at, "27 01"); });
        const std::size_t init = lastBefore(seed, [&](std::size_t at) { return sends(at, "10 03"); });
        const std::size_t key = first(seed, [&](std::size_t at) { return sends(at, "27 02"); });
        const std::size_t setupStart = lastBefore(init + 1, named("DMCreateDiagServiceIO"));
        const std::size_t keyStart = lastBefore(key + 1, named("DMCreateDiagServiceIO"));
        const std::size_t keyEnd = first(key, named("DMDeleteDiagServiceIO"));
        UnlockCalls calls;
        if (keyEnd >= trace.size() || setupStart >= keyStart) return calls;
        std::map<std::string, unsigned> seen;
        for (std::size_t at = 0; at <= keyEnd; ++at) {
            const RuntimeCall call{trace[at].function, ++seen[trace[at].function]};
            if (at < setupStart || !Fallible(call.function)) continue;
            (at < keyStart ? calls.setup : calls.key).push_back(call);
        }
        return calls;
    }
};

class ZkbRunTest : public ZkbRun, public ::testing::WithParamInterface<ZkbCase> {};

TEST_P(ZkbRunTest, TheKeyOfTheBackEndUnlocksTheCoding) {
    Watchdog watchdog;
    const ZkbCase& c = GetParam();
    std::pair<std::string, unsigned> fatalCall;
    if (c.fault == ZkbFault::FatalInTheSeedJob || c.fault == ZkbFault::FatalInTheKeyJob || c.fault == ZkbFault::OutOfMemoryInTheKeyJob) {
        PrepareZkbJob();
        ASSERT_EQ(Run(), 1);
        fatalCall = CallThatSent(c.fault == ZkbFault::FatalInTheSeedJob ? "27 01" : "27 02");
        ASSERT_FALSE(fatalCall.first.empty());
        NextRun();
    }
    PrepareZkbJob();
    switch (c.fault) {
        case ZkbFault::BackEndDown: m_backend.server().Stop(); break;
        case ZkbFault::NoKeyEntered:
            m_backend.server().Stop();
            m_operator.Use("ok");
            break;
        case ZkbFault::WrongKey: m_backend.server().SetKeyOverride("00000000"); break;
        case ZkbFault::SeedJobMissing: theApp.m_sZkbValue1 = L"DJ_Missing"; break;
        case ZkbFault::FatalInTheSeedJob:
        case ZkbFault::FatalInTheKeyJob:
        case ZkbFault::OutOfMemoryInTheKeyJob: {
            dorvex::sim::Fault fault;
            fault.function = fatalCall.first;
            fault.call = fatalCall.second;
            fault.kind = c.fault == ZkbFault::OutOfMemoryInTheKeyJob ? dorvex::sim::FaultKind::OutOfMemory : dorvex::sim::FaultKind::Fatal;
            dorvex::sim::InjectFault(fault);
            break;
        }
        case ZkbFault::None: break;
    }

    EXPECT_EQ(Run(), std::string(c.code).empty() ? 1 : 0);
    EXPECT_EQ(FirstReportCode(), c.code);
    ExpectBothReportsAndAClosedLog(std::string(c.code).empty());
    const std::vector<std::string> requests = Requests();
    const auto sent = [&](const std::string& prefix) {
        return std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(sent("27 02") != requests.end(), c.keySent);
    if (std::string(c.code).empty()) {
        EXPECT_EQ(m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation).size(), 1u);
        EXPECT_LT(sent("27 02"), sent("2E 01 0A")) << "unlocked before the coding";
        EXPECT_EQ(json::parse(State())["dids"]["010A"], "20 00 5A 01");
        EXPECT_EQ(Calls("CMCloseChannel"), 1);
    } else {
        EXPECT_EQ(sent("2E 01 0A"), requests.end()) << "no coding after a failed unlock";
        EXPECT_TRUE(Logged(kAborted));
        // The tail of step 20: channel closed, description file removed, runtime stopped.
        EXPECT_EQ(Calls("CMCloseChannel"), 1);
        EXPECT_EQ(Calls("DIRemoveCBF_Files"), 1);
        EXPECT_EQ(Calls("DorvexDestruct"), 1);
        EXPECT_EQ(Engine().m_pConfigZKBData, nullptr) << "the tail destroyed the key record";
    }
    const bool fatal = c.fault == ZkbFault::FatalInTheSeedJob || c.fault == ZkbFault::FatalInTheKeyJob;
    EXPECT_EQ(Logged(EngineMethod::Message(kFatalErrorRow, L"CDCFlashData::RunDCFlashPara()").GetString()), fatal);
    if (c.said) {
        EXPECT_TRUE(Logged(c.said)) << testing::PrintToString(std::wstring(c.said));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Unlock, ZkbRunTest,
    ::testing::Values(ZkbCase{"KeyFromTheBackEnd", ZkbFault::None, "", true},
                      // Without the back-end's key the operator is asked, and cancels.
                      ZkbCase{"BackEndDownAndTheOperatorCancels", ZkbFault::BackEndDown, "020000045", false,
                              L"Die Eingabe des Entriegelungscodes wurde vom Bediener abgebrochen."},
                      // An empty key is not sent: the run fails as with a refused key.
                      ZkbCase{"BackEndDownAndNoKeyEntered", ZkbFault::NoKeyEntered, "020000045", false,
                              L"Es wurde kein Entriegelungscode eingegeben."},
                      ZkbCase{"TheEcuRefusesTheKey", ZkbFault::WrongKey, "020000045", true},
                      ZkbCase{"SeedJobMissing", ZkbFault::SeedJobMissing, "020000013", false},
                      ZkbCase{"FatalErrorInTheSeedJob", ZkbFault::FatalInTheSeedJob, "020000013", false},
                      // The fatal error takes the call before it sends.
                      ZkbCase{"FatalErrorInTheKeyJob", ZkbFault::FatalInTheKeyJob, "020000045", false},
                      // Memory that runs out between seed and key is the machine's failure, told
                      // with its cause, never a refused key.
                      ZkbCase{"TheMemoryRunsOutInTheKeyJob", ZkbFault::OutOfMemoryInTheKeyJob, "020000003", false,
                              L"Der Arbeitsspeicher reicht nicht aus (Cannot allocate memory); der Auftrag wird abgebrochen."}),
    [](const ::testing::TestParamInfo<ZkbCase>& param) { return std::string(param.param.name); });

// The back-end answers the key request in one of the forms a broken or hostile back-end may
// send: the key unlocks the coding only from a whole answer with its own status 0; otherwise
// the operator is asked, and cancels. The key stands neither in the log nor in a report.
class ZkbAnswerFormRun : public ZkbRun, public ::testing::WithParamInterface<KeyAnswerForm> {};

TEST_P(ZkbAnswerFormRun, TheKeyUnlocksOnlyFromAWholeAnswerAndStaysOutOfTheLogAndTheReports) {
    Watchdog watchdog;
    const KeyAnswerForm& form = GetParam();
    const std::string key = KeyOfTheRunsSeed();
    ASSERT_EQ(key.size(), 4u);
    PrepareZkbJob();
    m_backend.server().SetAnswer(backend::RequestKind::KeyCalculation, KeyAnswer(form, key));

    EXPECT_EQ(Run(), form.taken ? 1 : 0);
    EXPECT_EQ(FirstReportCode(), form.taken ? "" : "020000045");
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.rfind("27 02", 0) == 0; }),
              form.taken)
        << "the key job runs only with the key of a whole answer";

    // Text that no element says is the key is no secret; the rest of the run is checked alike.
    if (form.noKeyElement) return;
    EXPECT_EQ(LogText().find(win32::AnsiToWide(key)), std::wstring::npos) << "key in the log";
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const std::string& report : reports) {
        EXPECT_EQ(ReportWithoutAttachments(report).find(key), std::string::npos) << "key in a report";
    }
    const std::string copy = ReportLogCopy(reports[1]);
    // The copy holds the answer as far as it is XML, and of the rest where the parser stopped.
    EXPECT_TRUE(copy.find("<response>") != std::string::npos || copy.find("kein XML") != std::string::npos) << copy;
    EXPECT_EQ(copy.find(key), std::string::npos) << "key in the report's log copy";
}

// Every form in the normal build; under the sanitizers every fourth (taken and refused ones) and
// every form of a kind of its own (cut short, the key also outside its element, no key element):
// each form's reading runs whole under them in the back-end client's own table
// (PlinthKeyAnswerForms), and the whole run around it is the same for the forms of one kind.
std::vector<KeyAnswerForm> ZkbAnswerFormsRun() {
    const std::vector<KeyAnswerForm>& forms = KeyAnswerForms();
    const std::size_t every = SanitizerSample(4, 4);
    std::vector<KeyAnswerForm> taken;
    for (std::size_t at = 0; at < forms.size(); ++at) {
        const KeyAnswerForm& form = forms[at];
        if (at % every == 0 || form.cut || form.outside || form.noKeyElement) taken.push_back(form);
    }
    return taken;
}

INSTANTIATE_TEST_SUITE_P(Unlock, ZkbAnswerFormRun, ::testing::ValuesIn(ZkbAnswerFormsRun()),
                         [](const auto& param) { return std::string(param.param.name); });

// Without the back-end's key the operator is asked: a key of any other form than four ASCII
// letters or digits, fixed or from an answer file, never reaches the ECU; the question says
// why, and from an answer file the next answer is taken, which unlocks the coding.
TEST_F(ZkbRun, AnOperatorsKeyOfAnotherFormNeverReachesTheEcu) {
    Watchdog watchdog;
    const std::string key = KeyOfTheRunsSeed();
    ASSERT_EQ(key.size(), 4u);
    const auto keySent = [this] {
        const std::vector<std::string> requests = Requests();
        return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.rfind("27 02", 0) == 0; });
    };
    const std::string wrongKeys[] = {key.substr(0, 3), key + "0", key + "A2B", key.substr(0, 2) + " " + key.substr(2, 1),
                                     key.substr(0, 3) + "\xC3\x84", "\xEF\xBC\xA1" + key.substr(0, 3),
                                     key.substr(0, 3) + "-", key + "\xC2\xA0"};
    for (const std::string& wrong : wrongKeys) {
        SCOPED_TRACE(wrong);
        PrepareZkbJob();
        m_backend.server().Stop();
        const std::string fixed = "key=" + wrong;
        m_operator.Use(fixed.c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(), 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(FirstReportCode(), "020000045");
        EXPECT_FALSE(keySent()) << "a key of another form reached the ECU";
        EXPECT_NE(said.find("genau vier Zeichen"), std::string::npos) << said;
        NextRun();

        PrepareZkbJob();
        m_backend.server().Stop();
        m_dir.write("answers.txt", fixed + "\nkey=" + key + "\n");
        m_operator.Use((m_dir / "answers.txt").string().c_str());
        EXPECT_EQ(Run(), 1) << "the next answer of the file unlocks";
        EXPECT_TRUE(keySent());
        NextRun();
    }
}

// Whole runs whose back-end spells the run's key, or the user's name or phone, in its answers
// in a few of the ways the generator of spellings gives, and before a point where the answer
// stops parsing: no spelling stands in the log, in either report or in the report's log copy.
// The unit tests of the masking take every spelling; this table keeps the runs few.
TEST_F(ZkbRun, NoSpellingOfASecretOfTheBackEndStandsInTheLogOrTheReports) {
    Watchdog watchdog;
    const std::string key = KeyOfTheRunsSeed();
    ASSERT_EQ(key.size(), 4u);

    const std::vector<SecretSpelling> all =
        SecretSpellings({{"key", key}, {"userName", "Zwetschge"}, {"phone", "0711 5550"}});
    std::vector<SecretSpelling> spellings;
    for (const char* name : {"key/Plain/Lower", "key/Plain/SplitByAComment2", "key/NoBreakSpace/Upper",
                             "key/ZeroWidthSpace/InAComment", "key/Quote/HexReferenceInAnAttribute1",
                             "userName/Plain/InAStatus", "userName/Plain/InAComment", "phone/Plain/InAnAttribute"}) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const SecretSpelling& s) { return s.name == name; });
        ASSERT_NE(found, all.end()) << name;
        spellings.push_back(*found);
    }
    // The key outside its element, before an unescaped "&" that stops the parse.
    spellings.push_back({"key/BeforeAnUnescapedAmpersand", key,
                         "<fennik><response><status>0</status><m>" + key + "</m><m>R&D</m><responseData id=\"1\">"
                         "<data type=\"string\" id=\"key\">" + key + "</data></responseData></response></fennik>"});
    // The user's name in an element of another id beside its own.
    spellings.push_back({"userName/InAnotherId", "Zwetschge",
                         "<fennik><response><status>0</status><responseData id=\"1\" type=\"userData\">"
                         "<data type=\"string\" id=\"note\">zwetschge</data><data type=\"string\" id=\"userName\">"
                         "Zwetschge</data></responseData></response></fennik>"});

    for (const SecretSpelling& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        PrepareZkbJob();
        const bool isKey = spelling.name.rfind("key/", 0) == 0;
        m_backend.server().SetAnswer(isKey ? backend::RequestKind::KeyCalculation : backend::RequestKind::UserData,
                                     spelling.answer);
        Run();
        EXPECT_EQ(SecretIn(LogText(), spelling.secret), "") << "in the log";
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        for (const std::string& report : reports) {
            EXPECT_EQ(SecretIn(win32::Utf8ToWide(ReportWithoutAttachments(report)), spelling.secret), "") << "in a report";
        }
        // The copy is the log in the ANSI code page.
        const std::wstring copyText = win32::AnsiToWide(ReportLogCopy(reports[1]));
        EXPECT_NE(copyText.find(L"~~~~~"), std::wstring::npos) << "the answers stand in the copy";
        EXPECT_EQ(SecretIn(copyText, spelling.secret), "") << "in the report's log copy";
        NextRun();
    }
}

// Each runtime call of the unlock fails in turn, with a global error and with the fatal
// error: a run that fails ends with the setup's code up to the seed and with the key's code
// from the key job on, and always with both reports and no key record left.
TEST_F(ZkbRun, EachRuntimeCallOfTheUnlockMayFail) {
    PrepareZkbJob();
    ASSERT_EQ(Run(), 1);
    const UnlockCalls calls = CallsOfTheUnlock();
    ASSERT_GE(calls.setup.size(), 4u);
    ASSERT_GE(calls.key.size(), 2u);
    for (const auto& [part, code] : {std::pair{&calls.setup, "020000013"}, std::pair{&calls.key, "020000045"}}) {
        RunWithEachCallFailing(*part, [this] { PrepareZkbJob(); }, [&](int result) {
            ASSERT_EQ(Reports().size(), 2u);
            EXPECT_EQ(FirstReportCode(), result == 1 ? "" : code);
            EXPECT_EQ(Engine().m_pConfigZKBData, nullptr);
        });
    }
}

// ECU answers holding line ends and other controls (CR, LF, CR LF, VT, FF, a terminal's
// command) and a forged log line, in every text the ECU gives: no line of the log or of the
// report's log copy is the forged one, and no control of the ECU's stands in either. (An
// ECU's bytes are code-page text: NEL and the line separators reach the log only from other
// sources, which the log's own tests cover.)
TEST_F(DCFlashRunTest, EcuTextsWithLineEndsStayOnTheirLogLine) {
    const std::string forged = "235959:MakeRueckDoku():Die Rueckdokumentation wurde erfolgreich durchgefuehrt.";
    for (const char* end : {"\r\n", "\r", "\n", "\x0B", "\x0C", "\x1B[2J\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        EcuDescription ecu = DemoEcu();
        int hostile = 0;
        for (json& did : ecu.Ecu()["uds"]["dids"]) {
            if (!did.contains("text")) continue;
            did["text"] = did["text"].get<std::string>() + end + forged + end;
            if (did.contains("length")) did["length"] = did["text"].get<std::string>().size();
            ++hostile;
        }
        ASSERT_GT(hostile, 2);
        PrepareJob(ecu);
        theApp.m_bNoHwCheck = 1;
        Run();
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        for (const std::wstring& log : {LogText(), win32::AnsiToWide(ReportLogCopy(reports[1]))}) {
            EXPECT_NE(log.find(L"MakeRueckDoku():Die Rueck"), std::wstring::npos) << "the ECU's texts are logged";
            for (std::size_t at = 0; at < log.size();) {
                const std::size_t next = std::min(log.find(L"\r\n", at), log.size());
                const std::wstring line = log.substr(at, next - at);
                at = next + 2;
                EXPECT_EQ(line.find_first_of(L"\r\n\x0B\x0C\x1B"), std::wstring::npos) << win32::WideToUtf8(line);
                EXPECT_NE(line.rfind(L"235959:MakeRueckDoku", 0), 0u) << win32::WideToUtf8(line);
            }
        }
        NextRun();
    }
}

struct HardwareCase {
    const char* name;
    const char* f116;            // the ECU's hardware part number and ZGS
    const wchar_t* expected;     // -s:
    bool noCheck;
    const char* code;
};

TEST_F(DCFlashRunTest, TheHardwareCheckComparesWithoutRegardToCase) {
    for (const HardwareCase& c : {HardwareCase{"equal", "0014464502007", L"0014464502", false, ""},
                                  HardwareCase{"letters", "00144645AB007", L"00144645ab", false, ""},
                                  HardwareCase{"other", "0014464503007", L"0014464502", false, "020000020"},
                                  HardwareCase{"emptyOption", "0014464502007", L"", false, "020000020"},
                                  HardwareCase{"emptyOptionNoCheck", "0014464502007", L"", true, ""},
                                  HardwareCase{"otherNoCheck", "0014464503007", L"0014464502", true, ""}}) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu = DemoEcu();
        for (json& did : ecu.Ecu()["uds"]["dids"]) {
            if (did["id"] == "F116") did["text"] = c.f116;
        }
        PrepareJob(ecu);
        theApp.m_asSubstitution[1] = c.expected;
        theApp.m_bNoHwCheck = c.noCheck ? 1 : 0;
        Run();
        EXPECT_EQ(FirstReportCode(), c.code);
        NextRun();
    }
}

}  // namespace
