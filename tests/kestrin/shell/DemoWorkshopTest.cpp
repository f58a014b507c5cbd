#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DataJobFixture.h"
#include "DemoJob.h"
#include "DemoWorkshopLayout.h"
#include "JobRecords.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "XmlReadBack.h"
#include "win32/CodePage.h"

namespace {

// The demo workshop of tools/make-workshop.sh: its DC-flash job finds and unpacks its data on
// every data source the workshop offers.
class DemoWorkshopTest : public DataJobFixture {
protected:
    void SetUp() override {
        DataJobFixture::SetUp();
        ASSERT_TRUE(LayOutDemoWorkshop(Workshop(), KESTRIN_SOURCE_DIR, KESTRIN_BIN_DIR));
        m_drives.Set((Workshop() / "drives.txt").c_str());
        CKestrinApp& app = theApp;
        app.m_sAppIniPath = Wide(Workshop() / "Kestrin" / "Kestrin.ini");
        app.m_sProgramFolder = Wide(Workshop() / "Kestrin");
        fs::current_path(Workshop() / "Kestrin");
        app.m_lpCmdLine = L"XQW66660123456789 MCM21T 6 Pre Post 1 -d:DC_Flash -s:0014464502";
        app.m_bDcFlash = 1;
        // The demo's data are made for the simulated runtime's own version.
        app.m_sRuntimeVersion = L"5.20.1";
        app.m_sUnpackFolder = app.m_sTempPath;
        app.m_asSubstitution[1] = L"0014464502";
        app.m_sCodFileName = app.m_sVin + L"*.cod";
        // Wordal names the online folder from the ini it was started with.
        WritePrivateProfileString(L"Online", L"FlashRoot", Wide(Workshop() / "Data" / "Online"),
                                  Wide(m_dir / "thesaurus/Kestrin.ini"));
    }
    void TearDown() override {
        WritePrivateProfileString(L"Online", nullptr, nullptr, Wide(m_dir / "thesaurus/Kestrin.ini"));
        DataJobFixture::TearDown();
    }

    fs::path Workshop() const { return m_dir / "ws"; }
};

TEST_F(DemoWorkshopTest, TheDcFlashJobFindsAndUnpacksItsDataOnEverySource) {
    struct Source {
        const char* name;
        std::function<void()> choose;
    };
    const std::vector<Source> sources = {
        {"hard disk", [] { theApp.m_bSourceUsb = 0; }},
        {"CD-ROM", [] { theApp.m_bSourceCd = 1; }},
        {"USB drive", [] { theApp.m_bSourceUsb = 1; }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        NextCase();
        source.choose();
        CKestrinApp& app = theApp;
        ASSERT_EQ(app.IsOnlineModus_XML(), 1);
        EXPECT_EQ(app.m_bOnline, 0);
        ASSERT_EQ(app.IsHDSource(), 1);
        EXPECT_EQ(app.ExtractProFile(), 1);
        EXPECT_EQ(app.m_sParaListFile, Wide(Temp("0014464502.cod")));
        EXPECT_EQ(app.m_sCbfFile, Wide(Temp("5.20.7/MCM21T.cbf")));
        EXPECT_EQ(app.m_sCcfFile, Wide(Temp("5.20.7/MCM21T.ccf")));
        app.ReadDataHistory();
        app.ReadTicketNumber();
        EXPECT_EQ(app.m_sDataHistory, L"001");
        EXPECT_EQ(app.m_sTicketNumber, L"4711");
        EXPECT_EQ(SentReturnCode(), "(none)");
    }

    SCOPED_TRACE("online");
    NextCase();
    CKestrinApp& app = theApp;
    app.m_lpCmdLine += L" -o:ONLINE";
    ASSERT_EQ(app.IsOnlineModus_XML(), 1);
    EXPECT_EQ(app.m_bOnline, 1);
    EXPECT_EQ(app.IsEffectiveDateValid(&app.m_sDataFileName), 1);
    EXPECT_EQ(app.ExtractProFile(), 1);
    EXPECT_EQ(app.m_sCbfFile, Wide(Temp("5.20.7/MCM21T.cbf")));
}

// The demo's DC-flash job as tools/run-demo.sh runs it: the built program parametrizes the demo
// ECU end to end, and the ECU keeps its coding in its state file.
class DemoJob : public ProgramRun {
protected:
    // The demo ECU's coding needs its unlock, whose key the job asks of the loopback back-end.
    void SetUp() override {
        ProgramRun::SetUp();
        m_backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    }

    fs::path StateFile() const { return m_dir / "ws" / "Data" / "Cbf" / "MCM21T.state"; }

    // Lays the demo vehicle's data on the hard disk again, its ECU description changed.
    void ChangeDescription(const std::function<void(nlohmann::json& ecu)>& change) const {
        ChangeVehicleData([&change](const fs::path& content) {
            const fs::path description = content / "5.20.7" / "MCM21T.cbf";
            auto document = nlohmann::json::parse(TempDir::read(description));
            change(document["ecu"]);
            std::ofstream(description, std::ios::binary | std::ios::trunc) << document.dump(2);
        });
    }

    ScopedEnv m_stateFolder{"KESTRIN_ECU_STATE_FOLDER"};
    LoopbackBackend m_backend;
};

bool Holds(const std::wstring& log, const std::wstring& line) { return log.find(line) != std::wstring::npos; }

TEST_F(DemoJob, ParametrizesTheDemoEcuEndToEnd) {
    m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    EXPECT_EQ(Run(kDemoJob), 0);
    const std::wstring log = Log();
    // Identification and the hardware check.
    EXPECT_TRUE(Holds(log, L"Hardware-Sachnummer                  : A0014464502 ZGS 007"));
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():QZ-Sachnummer: A0014464502 - Die Hardware-Sachnummer ist zulässig.."));
    // The unlock with the back-end's key before the coding.
    EXPECT_EQ(m_backend.server().ReceivedOf(backend::RequestKind::KeyCalculation).size(), 1u);
    EXPECT_FALSE(Holds(log, L"Kein Schlüssel")) << "the key came from the back-end";
    // The channel takes the job's baud rate.
    EXPECT_TRUE(Holds(log, L"SetComParameter:CCGetComParameter nacher 'CP_BAUDRATE' -> 500000"));
    EXPECT_FALSE(Holds(log, L"'CP_BAUDRATE' -> 0"));
    // The coding, the channel closed and the runtime stopped.
    EXPECT_TRUE(Holds(log, L"CodeString: 20 00 5A 01"));
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():Die Verbindung zum Steuergerät wird beendet."));
    // The configuration check: the ECU's CRC over both domains equals the program's.
    EXPECT_TRUE(Holds(log, L"CalculateConfiguarationCRC():Configuration CRC8 Applikation: FD"));
    EXPECT_TRUE(Holds(log, L"CheckConfigurationCRC_ECU():Configuration CRC8 ECU: FD"));
    EXPECT_TRUE(Holds(log, L"CheckConfigurationCRC_ECU():Die ConfigurationCRC ist korrekt."));
    EXPECT_TRUE(Holds(log, L"DestroyDorvex -> Ok"));
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0"));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "");
        EXPECT_EQ(ReportField(report, "Failed"), "");
    }
    ASSERT_TRUE(fs::exists(StateFile()));
    const auto state = nlohmann::json::parse(TempDir::read(StateFile()));
    EXPECT_EQ(state["dids"]["010A"], "20 00 5A 01");
    EXPECT_EQ(state["dids"]["010B"], "00 00 41 42 43 44");
    EXPECT_EQ(state["dids"]["F1A0"], "58 51 57 36 36 36 36 30 31 32 33 34 35 36 37 38 39") << "the job's FIN";
    // The odometer value and limit that the FIN write sets, taken as a real MCM takes them.
    EXPECT_EQ(state["dids"]["0103"], "00");
    EXPECT_EQ(state["dids"]["0104"], "FA");
    EXPECT_FALSE(Holds(log, L"konnte nicht gesetzt werden.")) << "every write of the job was taken";
    // The reset after the coding ran its job, and ran it well, before the channel was closed.
    const auto reset = log.find(L"RunDCFlashPara():Das Steuergerät wird zurückgesetzt.");
    const auto resetJob = log.find(L"DoJob():Pelgrindienst 'FN_HardReset'", reset);
    const auto resetDone = log.find(L"DoJob():DoJob -> Ok", resetJob);
    ASSERT_NE(resetJob, std::wstring::npos);
    EXPECT_LT(resetDone, log.find(L"\n", log.find(L"\n", resetJob) + 1)) << "the reset job's result is its next line";
    EXPECT_LT(resetDone, log.find(L"RunDCFlashPara():Die Verbindung zum Steuergerät wird beendet."));

    // The emission documentation: the ECU data file in the log folder, named by the FIN and the
    // hardware part number, and its ANSI text without the byte-order mark in the second report.
    const fs::path xml = ProgramFolder() / "XQW66660123456789_A0014464502.xml";
    ASSERT_TRUE(fs::exists(xml));
    const std::string bytes = TempDir::read(xml);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string ansi = win32::WideToAnsi(win32::Utf16leToWide(bytes.substr(2)));
    EXPECT_TRUE(ansi.starts_with("<ECUDATA>\n<HEADER>\n")) << ansi;
    EXPECT_NE(ansi.find("<CVN>4D432107</CVN>"), std::string::npos) << ansi;
    EXPECT_EQ(ReportField(reports[0], "XmlBase64"), "(absent)");
    EXPECT_EQ(DecodeBase64(ReportField(reports[1], "XmlBase64")), ansi);
}

// Values beyond ASCII in the emission documentation (a unit "\u00B0C", an ECU's serial number
// with "\u00FC" and the byte 0x80): the copy in the second report reads in an XML reader, taken
// as the UTF-8 it says nothing against, as the file does.
TEST_F(DemoJob, TheEmissionCopyReadsAsTheFileWhateverItsValuesHold) {
    ChangeDescription([](nlohmann::json& ecu) {
        for (auto& fragment : ecu["coding"]["fragments"]) {
            if (fragment["name"] == "Speed") fragment["unit"] = "\u00B0C";
        }
        for (auto& did : ecu["uds"]["dids"]) {
            if (did["id"] == "F18C") did["text"] = "SN\u00FC\u20AC4567";
        }
    });
    m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    Run(kDemoJob);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[1], "Failed"), "") << win32::WideToUtf8(Log());
    const XmlReadBack file = ReadBackXml(TempDir::read(ProgramFolder() / "XQW66660123456789_A0014464502.xml"));
    ASSERT_TRUE(file.wellFormed) << file.error;
    EXPECT_EQ(file.Text("FRAGUNIT"), "\u00B0C");
    EXPECT_EQ(file.Text("SERIALNUMBER"), "SN\u00FC\u20AC4567");
    const XmlReadBack copy = ReadBackXml(DecodeBase64(ReportField(reports[1], "XmlBase64")));
    ASSERT_TRUE(copy.wellFormed) << copy.error;
    EXPECT_EQ(copy.texts, file.texts);
    EXPECT_EQ(copy.attributes, file.attributes);
}

// Started from another folder than its own, the job finds what its settings name (the ECU
// descriptions, the vehicle data on the hard disk) below its program folder and runs through.
TEST_F(DemoJob, StartedFromAnotherFolderRunsAsFromItsOwn) {
    m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    EXPECT_EQ(Run(kDemoJob, m_dir.path()), 0);
    const std::wstring log = Log();
    EXPECT_FALSE(Holds(log, L"Der Pfad aus der Programmeinstellung wurde nicht gefunden")) << log;
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0")) << log;
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "");
}

// The demo's job as an EPA10 run: the engine identification reads the CVN without an unlock,
// and the emission documentation carries it.
TEST_F(DemoJob, AnEpa10RunDocumentsTheCvnOfTheDemoEcu) {
    m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    std::vector<std::wstring> job = kDemoJob;
    std::replace(job.begin(), job.end(), std::wstring(L"-EUROVIRUECKDOKU"), std::wstring(L"-EPA10RUECKDOKU"));
    EXPECT_EQ(Run(job), 0);
    const std::wstring log = Log();
    EXPECT_TRUE(Holds(log, L"Status: Calculation Finished [03].")) << "the CVN routine ran to its end";
    EXPECT_FALSE(Holds(log, L"Die CVN konnte nicht berechnet werden."));
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0"));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) EXPECT_EQ(ReportField(report, "ReturnCode"), "");
    const fs::path xml = ProgramFolder() / "XQW66660123456789_A0014464502.xml";
    ASSERT_TRUE(fs::exists(xml)) << win32::WideToUtf8(log);
    const std::string ansi = win32::WideToAnsi(win32::Utf16leToWide(TempDir::read(xml).substr(2)));
    EXPECT_NE(ansi.find("<CVN>4D432107</CVN>"), std::string::npos) << ansi;
    EXPECT_NE(ansi.find("<MIN>"), std::string::npos) << "an EPA10 run documents the engine number";
    EXPECT_EQ(DecodeBase64(ReportField(reports[1], "XmlBase64")), ansi);
}

// The engine number an EPA10 run puts back after the coding is the one the ECU held, byte for
// byte: a zero in its middle, bytes after it and bytes above 0x7F included; the document's MIN
// is its text up to the zero, read in Windows-1252.
TEST_F(DemoJob, AnEpa10RunPutsTheEngineNumberBackAsTheEcuHeldIt) {
    const char* const held = "80 34 37 9F 00 33 30 00 31 32 00 00 41 00";
    ChangeDescription([held](nlohmann::json& ecu) {
        for (auto& did : ecu["uds"]["dids"]) {
            if (did["id"] != "CB01") continue;
            did.erase("text");
            did["data"] = held;
        }
    });
    m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    std::vector<std::wstring> job = kDemoJob;
    std::replace(job.begin(), job.end(), std::wstring(L"-EUROVIRUECKDOKU"), std::wstring(L"-EPA10RUECKDOKU"));
    EXPECT_EQ(Run(job), 0);
    const std::wstring log = Log();
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0")) << win32::WideToUtf8(log);
    ASSERT_TRUE(fs::exists(StateFile()));
    const auto state = nlohmann::json::parse(TempDir::read(StateFile()));
    EXPECT_EQ(state["dids"]["CB01"], held);
    const fs::path xml = ProgramFolder() / "XQW66660123456789_A0014464502.xml";
    ASSERT_TRUE(fs::exists(xml));
    const std::wstring document = win32::Utf16leToWide(TempDir::read(xml).substr(2));
    EXPECT_NE(document.find(L"<MIN>\u20AC47\u0178</MIN>"), std::wstring::npos) << win32::WideToUtf8(document);
}

// A fault of the demo ECU that the configuration check must see fails the job after its coding.
TEST_F(DemoJob, FailsTheConfigurationCheckOfAFaultyEcu) {
    struct Fault {
        const char* name;
        std::function<void(nlohmann::json&)> add;
        const wchar_t* line;
    };
    // The demo ECU's data identifier or routine of that id.
    const auto uds = [](nlohmann::json& ecu, const char* list, const char* id) -> nlohmann::json& {
        for (auto& entry : ecu["uds"][list])
            if (entry["id"] == id) return entry;
        throw std::runtime_error(std::string("the demo ECU has no ") + list + " entry " + id);
    };
    const wchar_t* const wrong = L"CheckConfigurationCRC_ECU():Die ConfigurationCRC ist nicht korrekt.";
    const wchar_t* const unread = L"CheckConfigurationCRC_ECU():Die ConfigurationCRC konnte nicht berechnet werden.";
    const std::vector<Fault> faults = {
        {"the Brakes domain keeps another coding",
         [&](nlohmann::json& ecu) { uds(ecu, "dids", "010B")["keepsWrong"] = true; }, wrong},
        {"the routine answers a wrong CRC",
         [&](nlohmann::json& ecu) { uds(ecu, "routines", "022A")["wrongCrc"] = true; }, wrong},
        {"the routine's answer is a byte short",
         [&](nlohmann::json& ecu) { uds(ecu, "routines", "022A")["answerLength"] = 4; }, unread},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        ChangeDescription(fault.add);
        m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
        fs::remove(StateFile());
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(ProgramFolder() / "Kestrin.log");
        Run(kDemoJob);
        const std::wstring log = Log();
        EXPECT_TRUE(Holds(log, L"CodeString: 20 00 5A 01"));
        EXPECT_TRUE(Holds(log, fault.line));
        EXPECT_FALSE(Holds(log, L"Die ConfigurationCRC ist korrekt."));
        const auto reports = Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(ReportField(reports.front(), "ReturnCode"), "020000023");
    }
}

}  // namespace
