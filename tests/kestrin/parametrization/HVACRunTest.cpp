// Whole parametrization runs with the configuration check on the simulated air-conditioning
// ECUs (tests/support/ecus/HVAC301B.json, HVAC501B.json): the run codes the ECU, writes the
// FIN, resets it, closes the channel, and the check of the ECU's generation then works on its
// sub-stations. A failing sub-station or a CRC that does not match fails the run's check.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "RunFixture.h"

namespace {

using nlohmann::json;

// The part numbers of the job's FIN: a default string for each of the two domains and the
// meaning "fahrenheit" of the Climate domain's first byte.
std::vector<std::string> HvacList(const char* fin) {
    const std::string prefix = std::string(fin) + ":";
    return {prefix + "A0014479101:001", prefix + "A0014479102:001", prefix + "A0014479103:001"};
}

// The coding file of the air-conditioning ECU's two domains.
std::string HvacCoding(const std::string& ecu) {
    const json ccf = {
        {"ccf",
         {{"name", ecu + "_1"},
          {"ecu", ecu},
          {"defaultStrings",
           {{{"domain", "Climate"}, {"name", "Standard"}, {"partNumber", "A0014479101"}, {"zgs", 1}, {"data", "00 16 00 05"}},
            {{"domain", "Blower"}, {"name", "Base"}, {"partNumber", "A0014479102"}, {"zgs", 1}, {"data", "03 00"}}}},
          {"meanings",
           {{{"fragment", "Unit"}, {"name", "Fahrenheit"}, {"partNumber", "A0014479103"}, {"zgs", 1}, {"value", "fahrenheit"}}}}}}};
    return ccf.dump();
}

// What the coding writes into the two domains.
const std::vector<std::string> kCoded = {"2E 01 10 01 16 00 05", "2E 01 11 03 00"};

const std::wstring kCheckFailed = L"Fehler bei der Überprüfung der ConfigurationCRC.";

class HVACRunTest : public RunFixture {
protected:
    // The job of a -ConfigurationCRC run on the ECU: its own hardware part number, its
    // coding, and its unlock job before the coding and in the FIN write.
    void PrepareHvacJob(const EcuDescription& ecu) {
        PrepareJob(ecu, HvacList(kFin), HvacCoding(ecu.Name()));
        CKestrinApp& app = theApp;
        app.m_asSubstitution[1] = Wide(ecu.Ecu()["variants"][0]["partNumber"].get<std::string>());
        app.m_sPreService = L"DJ_SecurityAccess_Config";
        app.m_bConfigurationCrc = 1;
    }

    // The requests to the sub-stations and their unlock, in order.
    static std::vector<std::string> SubStationRequests() {
        std::vector<std::string> requests;
        for (const std::string& request : Requests()) {
            if (request.rfind("31 01 03", 0) == 0) requests.push_back(request);
        }
        return requests;
    }

    static bool Received(const std::string& request) {
        const auto requests = Requests();
        return std::find(requests.begin(), requests.end(), request) != requests.end();
    }

    // The run's channel and the check's own are both closed again; the runtime is stopped.
    void ExpectEveryChannelClosed() const {
        EXPECT_EQ(Calls("CMOpenChannel"), 2);
        EXPECT_EQ(Calls("CMCloseChannel"), 2);
        EXPECT_EQ(Calls("DorvexDestruct"), 1);
        EXPECT_EQ(m_engine.m_pConfigCRC8Data, nullptr);
    }
};

struct GoodCase {
    const char* ecu;
    std::vector<std::string> subStations;   // requests beginning 31 01 03
    std::vector<std::wstring> logged;       // among the log lines, in this order
};

class HVACGoodRunTest : public HVACRunTest, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(HVACGoodRunTest, TheRunCodesTheEcuAndItsCheckPasses) {
    Watchdog watchdog;
    const GoodCase& c = GetParam();
    PrepareHvacJob(EcuDescription(c.ecu));
    EXPECT_EQ(Run(), 1) << win32::WideToUtf8(LogText());
    EXPECT_EQ(FirstReportCode(), "");
    EXPECT_EQ(Reports().size(), 2u);
    for (const std::string& write : kCoded) EXPECT_TRUE(Received(write)) << write;
    EXPECT_EQ(SubStationRequests(), c.subStations);
    const auto messages = Messages();
    auto at = messages.begin();
    for (const std::wstring& line : c.logged) {
        at = std::find(at, messages.end(), line);
        ASSERT_NE(at, messages.end()) << win32::WideToUtf8(line);
    }
    ExpectEveryChannelClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Generations, HVACGoodRunTest,
    ::testing::Values(
        // Checksums 1 and 2 at sub-stations 2 and 5, then the downloads by mask bit.
        GoodCase{"HVAC301B",
                 {"31 01 03 00 01 02", "31 01 03 00 02 02", "31 01 03 00 01 05", "31 01 03 00 02 05",
                  "31 01 03 01 04", "31 01 03 01 20"},
                 {L"Die Funktion 'Check Configuration CRC' wird am Steuergerät 'HVAC301B' ausgeführt.",
                  L"Berechnete Checksumme: 0xAB0C [0xAB 0x0C].", L"Berechnete Checksumme: 0xED36 [0xED 0x36].",
                  L"Parameter-Download in Substation 5 wird gestartet.", L"ReturnCode:0"}},
        // The domains' CRCs agree, then the unlock and one checksum at sub-stations 0 and 3.
        GoodCase{"HVAC501B",
                 {"31 01 03 02", "31 01 03 00 00", "31 01 03 00 03"},
                 {L"Die Funktion 'Check Configuration CRC' wird am Steuergerät 'HVAC501B' ausgeführt.",
                  L"Die ConfigurationCRC ist korrekt.", L"Die Checksumme wird an Substation 3 berechnet.",
                  L"ReturnCode:0"}}),
    [](const ::testing::TestParamInfo<GoodCase>& param) { return std::string(param.param.ecu); });

struct FailingCase {
    const char* name;
    const char* ecu;
    std::function<void(json& ecu)> fault;
    std::wstring line;   // the check's own message, before the run's
};

class HVACFailingRunTest : public HVACRunTest, public ::testing::WithParamInterface<FailingCase> {};

json& SubStation(json& ecu, std::size_t index) { return ecu["uds"]["hvac"]["subStations"][index]; }

TEST_P(HVACFailingRunTest, TheFailedCheckEndsTheRunWithItsCodeAndBothReports) {
    Watchdog watchdog;
    const FailingCase& c = GetParam();
    EcuDescription ecu(c.ecu);
    c.fault(ecu.Ecu());
    PrepareHvacJob(ecu);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FirstReportCode(), "020000023");
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_FALSE(theApp.m_LogFile.IsOpen()) << "the failure tail closes and copies the log";
    // The coding went through: only the check failed.
    for (const std::string& write : kCoded) EXPECT_TRUE(Received(write)) << write;
    const auto messages = Messages();
    const auto own = std::find(messages.begin(), messages.end(), c.line);
    ASSERT_NE(own, messages.end()) << win32::WideToUtf8(c.line);
    EXPECT_NE(std::find(own, messages.end(), kCheckFailed), messages.end());
    EXPECT_EQ(Calls("DIRemoveCBF_Files"), 1);
    ExpectEveryChannelClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HVACFailingRunTest,
    ::testing::Values(
        FailingCase{"DownloadFailsAtOneSubStation", "HVAC301B",
                    [](json& e) { SubStation(e, 0)["failDownload"] = true; },
                    L"Parameter-Download wurde nicht in allen Substations erfolgreich durchgeführt."},
        FailingCase{"ChecksumRefused", "HVAC301B", [](json& e) { SubStation(e, 1)["refuseChecksum"] = true; },
                    L"Die Checksumme 1 an Substation 5 konnte nicht berechnet werden."},
        FailingCase{"NewerChecksumRefused", "HVAC501B", [](json& e) { SubStation(e, 1)["refuseChecksum"] = true; },
                    L"Die Checksumme an Substation 3 konnte nicht berechnet werden."},
        // The ECU keeps another coding than it was written: its CRC of the domain differs.
        FailingCase{"NewerCodingKeptWrong", "HVAC501B",
                    [](json& e) {
                        for (json& did : e["uds"]["dids"]) {
                            if (did["id"] == "0111") did["keepsWrong"] = true;
                        }
                    },
                    L"Die ConfigurationCRC ist nicht korrekt."}),
    [](const ::testing::TestParamInfo<FailingCase>& param) { return std::string(param.param.name); });

class HVACCheckFaultTest : public HVACRunTest,
                           public ::testing::WithParamInterface<std::tuple<const char*, SweepPart>> {};

// Every runtime call of the check, from its channel's opening to its closing, fails once with
// an error and once with the runtime's fatal error: the run ends with the check's code and
// both reports, or passes without a code.
TEST_P(HVACCheckFaultTest, EveryRuntimeCallOfTheCheckMayFail) {
    const auto& [name, part] = GetParam();
    const EcuDescription ecu(name);
    PrepareHvacJob(ecu);
    ASSERT_EQ(Run(), 1);
    const std::vector<RuntimeCall> calls = FallibleCalls();
    const auto open = std::find(calls.begin(), calls.end(), RuntimeCall{"CMOpenChannel", 2});
    const auto close = std::find(open, calls.end(), RuntimeCall{"CMCloseChannel", 2});
    ASSERT_NE(close, calls.end());
    RunWithEachCallFailing({open, close + 1}, part, [&] { PrepareHvacJob(ecu); }, [this](int result) {
        ASSERT_EQ(Reports().size(), 2u);
        EXPECT_EQ(FirstReportCode(), result == 0 ? "020000023" : "");
    });
}

INSTANTIATE_TEST_SUITE_P(Generations, HVACCheckFaultTest,
                         ::testing::Combine(::testing::Values("HVAC301B", "HVAC501B"),
                                            ::testing::ValuesIn(SweepParts(3))),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, SweepPart>>& param) {
                             return std::string(std::get<0>(param.param)) + "_" +
                                    SweepPartName(std::get<1>(param.param));
                         });

}  // namespace
