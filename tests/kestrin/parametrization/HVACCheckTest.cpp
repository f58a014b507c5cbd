// The configuration checks of the air-conditioning ECUs after a real coding run on simulated
// HVAC301B and HVAC501B ECUs: what they send, show and log, their waits and their verdict.
// HVAC301B's sub-stations are 2 and 5 (mask 0x24), HVAC501B's 0 and 3 (mask 0x09).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CheckFixture.h"
#include "kestrin/ecudata/ConfigCRC8Domains.h"
#include "kestrin/shell/MessageText.h"

namespace {

// Two coded domains, each with a name, an identifier and data bytes, used both to code the ECU and
// to build its description; the newer generation's requests end in each identifier's bytes, so
// "A001" gives "31 01 02 2A A0 01".
const std::vector<CodedDomain> kDomains = {{"VCD_1", "A001", "11 22 33"}, {"VCD_2", "A023", "44 55"}};

// Asks the text library to format the message with this id and argument into a CString, then
// copies it out as a wide string; the argument defaults to empty.
std::wstring Thesaurus(const wchar_t* id, const wchar_t* argument = L"") {
    CString text;
    FormatMessageText(&text, id, CString(argument));
    return text.GetString();
}

// Single-number texts pass 0 as the second value, which their one-placeholder format does not use.
std::wstring Numbered(const wchar_t* format, int first, int second = 0) {
    return FormatText(format, first, second).GetString();
}
// The expected checksum and download texts; for example, ChecksumStart(1, 2) gives "Die Checksumme
// 1 wird an Substation 2 berechnet.".
std::wstring ChecksumStart(int number, int address) {
    return Numbered(L"Die Checksumme %d wird an Substation %d berechnet.", number, address);
}
std::wstring ChecksumFailed(int number, int address) {
    return Numbered(L"Die Checksumme %d an Substation %d konnte nicht berechnet werden.", number, address);
}
std::wstring DownloadStart(int address) { return Numbered(L"Parameter-Download in Substation %d wird gestartet.", address); }
std::wstring DownloadFailed(int address) {
    return Numbered(L"Parameter-Download in Substation %d konnte nicht erfolgreich durchgeführt werden.", address);
}
std::wstring NgChecksumStart(int address) { return Numbered(L"Die Checksumme wird an Substation %d berechnet.", address); }

// Plain texts that are compared literally, without going through the text library.
const std::wstring kCounting = L"Die Anzahl der Substations wird ermittelt.";
const std::wstring kNotAllDownloaded = L"Parameter-Download wurde nicht in allen Substations erfolgreich durchgeführt.";
const std::wstring kUnlocking = L"Steuergerät wird entriegelt";

// Thesaurus texts, resolved in the test body: the text library is not there before.
const std::wstring kHvacConnecting = L"@11095 HVAC301B";
// A bare "@N" has no argument; Resolved formats it with an empty one.
const std::wstring kNgConnecting = L"@11095 HVAC501B";
const std::wstring kTakesOver = L"@12672";
const std::wstring kResetFailed = L"@66249";

// "@N argument" as the text library gives it; any other text as it stands.
std::vector<std::wstring> Resolved(const std::vector<std::wstring>& texts) {
    std::vector<std::wstring> resolved;
    for (const std::wstring& text : texts) {
        // Empty texts and texts without a leading '@' pass through unchanged, so expected lists
        // can mix literal and library texts.
        if (text.empty() || text[0] != L'@') {
            resolved.push_back(text);
            continue;
        }
        // Splits at the first blank: "@11095 HVAC301B" gives id "@11095" and argument "HVAC301B".
        // For "@12672", find returns npos, substr keeps the whole string as the id, and the
        // argument is empty.
        const std::size_t blank = text.find(L' ');
        const std::wstring id = text.substr(0, blank);
        const std::wstring argument = blank == std::wstring::npos ? L"" : text.substr(blank + 1);
        resolved.push_back(Thesaurus(id.c_str(), argument.c_str()));
    }
    return resolved;
}

// One row of the parameter table: how to alter the description and the record, then everything the
// check must return, send, show, log and wait.
struct HvacCase {
    const char* name;
    const char* variant;
    std::function<void(nlohmann::json& ecu)> adapt;   // the description's "ecu" before the coding
    std::function<void(ConfigCRC8Data&)> meanwhile;   // the run's record after the coding
    // The value Check() must return: 1 in the passing rows, 0 in the failing ones.
    int result;
    std::vector<std::string> requests;                // everything the ECU received during the check
    std::vector<std::wstring> shown;                  // the status texts, all of them
    std::vector<std::wstring> logged;                 // among the log lines, in this order
    std::vector<std::wstring> absent = {};            // in no log line
    // The expected waits in milliseconds. Rows that end early pass {}, and the passing
    // newer-generation rows pass {3000}.
    std::vector<DWORD> waits = {3000, 3000};
};

// Combines the coding fixture with gtest's value parameter, so each HvacCase runs the same test
// body.
class HVACCheckTest : public CheckFixture, public ::testing::WithParamInterface<HvacCase> {
protected:
    // The coded ECU with the sub-stations of its generation's example ECU, without
    // response-pending messages, and the parameters the engine opens its channel with.
    static EcuDescription HvacEcu(const std::string& variant) {
        EcuDescription ecu = CodedEcu(variant, kDomains);
        // Only "HVAC501B" counts as the newer generation; any other variant takes its sub-stations
        // from the HVAC301B example.
        const bool nextGeneration = variant == "HVAC501B";
        EcuDescription example(nextGeneration ? "HVAC501B" : "HVAC301B");
        nlohmann::json& e = ecu.Ecu();
        // Replaces the coded ECU's whole hvac section with the example's, so rows change
        // sub-stations through adapt rather than here.
        e["uds"]["hvac"] = example.Ecu()["uds"]["hvac"];
        e["uds"]["hvac"].erase("pending");
        if (nextGeneration) {
            // The extra service answers "31 01 03 02", which the newer-generation rows expect
            // after the domain checks.
            e["services"].push_back({{"name", "DJ_SecurityAccess_RoutineIO"}, {"request", "31 01 03 02"}});
        } else {
            // The older generation opens its channel with this transmit parameter.
            e["comParams"]["CP_CAN_TRANSMIT"] = 2000;
        }
        return ecu;
    }
};

TEST_P(HVACCheckTest, StepsTextsWaitsAndVerdict) {
    const HvacCase& c = GetParam();
    EcuDescription ecu = HvacEcu(c.variant);
    // adapt runs before Code so that the coding and the check both see the changed description.
    if (c.adapt) c.adapt(ecu.Ecu());
    Code(ecu, kDomains);
    if (c.meanwhile) c.meanwhile(*Engine().m_pConfigCRC8Data);

    EXPECT_EQ(Check(), c.result);
    EXPECT_EQ(Requests(), c.requests);
    std::vector<std::wstring> shown;
    // Keeps only the text of each status entry, in the order shown, for an exact comparison.
    for (const StatusText& text : m_status.Texts()) shown.push_back(text.text);
    EXPECT_EQ(shown, Resolved(c.shown));
    const std::vector<std::wstring> messages = Messages();
    // The expected log lines must appear in this order, with other lines allowed in between; on
    // failure, all messages are printed.
    EXPECT_TRUE(InOrder(messages, Resolved(c.logged))) << ::testing::PrintToString(messages);
    // An absent line must not occur even once, anywhere in the log.
    for (const auto& line : c.absent) EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 0);
    // "@11095" is shown, not logged.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), shown.front()), 0);
    // Every row's shown list starts with a connecting text, so shown.front() always exists.
    EXPECT_EQ(m_waits.Waits(), c.waits);
    // Whatever path the check takes, no simulated channel may stay open.
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
    EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
}

// A reference into the description's sub-station array. Index 0 of HVAC301B is sub-station 2, so
// failDownload there produces DownloadFailed(2).
nlohmann::json& HvacSubStation(nlohmann::json& ecu, std::size_t index) { return ecu["uds"]["hvac"]["subStations"][index]; }


// Rows are named after their first field. In the older generation, "31 01 03 00 n s" computes
// checksum n at sub-station s, and each download's last byte is its sub-station's bit: 1<<2 = 0x04
// and 1<<5 = 0x20, together the mask 0x24.
INSTANTIATE_TEST_SUITE_P(
    Cases, HVACCheckTest,
    ::testing::Values(
        HvacCase{"NoSubStationIsStillResetTwice", "HVAC301B",
                 [](nlohmann::json& e) { e["uds"]["hvac"]["subStations"] = nlohmann::json::array(); }, nullptr, 1,
                 {"10 03", "22 03 01", "11 01", "10 03", "11 01"},
                 {kHvacConnecting, kCounting, kTakesOver, kTakesOver},
                 {L"Substation mit Adresse 0: deaktiviert [0x0]", kTakesOver, kTakesOver},
                 {L"Extended Session wird gestartet."}},
        HvacCase{"SubStationsTwoAndFive", "HVAC301B", nullptr, nullptr, 1,
                 {"10 03", "22 03 01", "31 01 03 00 01 02", "31 01 03 00 02 02", "31 01 03 00 01 05",
                  "31 01 03 00 02 05", "11 01", "10 03", "31 01 03 01 04", "31 01 03 01 20", "11 01"},
                 {kHvacConnecting, kCounting, ChecksumStart(1, 2), ChecksumStart(2, 2), ChecksumStart(1, 5),
                  ChecksumStart(2, 5), kTakesOver, DownloadStart(2), DownloadStart(5), kTakesOver},
                 {L"Substation mit Adresse 2: aktiviert [0x1]", L"Substation mit Adresse 5: aktiviert [0x1]",
                  ChecksumStart(1, 2), L"Berechnete Checksumme: 0xAB0C [0xAB 0x0C].", ChecksumStart(2, 2),
                  L"Berechnete Checksumme: 0xAB0D [0xAB 0x0D].", DownloadStart(5)},
                 {kHeader, kCorrect}},
        HvacCase{"AFailedDownloadIsReportedOnceAfterAllWereTried", "HVAC301B",
                 [](nlohmann::json& e) { HvacSubStation(e, 0)["failDownload"] = true; }, nullptr, 0,
                 {"10 03", "22 03 01", "31 01 03 00 01 02", "31 01 03 00 02 02", "31 01 03 00 01 05",
                  "31 01 03 00 02 05", "11 01", "10 03", "31 01 03 01 04", "31 01 03 01 20", "11 01"},
                 {kHvacConnecting, kCounting, ChecksumStart(1, 2), ChecksumStart(2, 2), ChecksumStart(1, 5),
                  ChecksumStart(2, 5), kTakesOver, DownloadStart(2), DownloadFailed(2), DownloadStart(5),
                  kNotAllDownloaded},
                 {DownloadFailed(2), DownloadStart(5), kNotAllDownloaded},
                 {DownloadFailed(5)}},
        HvacCase{"AFailedChecksumEndsTheCheckAtOnce", "HVAC301B",
                 [](nlohmann::json& e) { HvacSubStation(e, 0)["refuseChecksum"] = true; }, nullptr, 0,
                 {"10 03", "22 03 01", "31 01 03 00 01 02"},
                 {kHvacConnecting, kCounting, ChecksumStart(1, 2), ChecksumFailed(1, 2)},
                 {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 31 22 ", ChecksumFailed(1, 2)}, {}, {}},
        HvacCase{"NewerGenerationPasses", "HVAC501B", nullptr, nullptr, 1,
                 {"10 03", "31 01 02 2A A0 01", "31 01 02 2A A0 23", "31 01 03 02", "22 09 00", "31 01 03 00 00",
                  "31 01 03 00 03", "11 01"},
                 {kNgConnecting, kUnlocking, kCounting, NgChecksumStart(0), NgChecksumStart(3), kTakesOver},
                 {L"Die ConfiguationCRC wird berechnet.", kHeader, kCorrect, kUnlocking,
                  L"Substation mit Adresse 3: aktiviert [0x1]", NgChecksumStart(3), kTakesOver},
                 {}, {3000}},
        HvacCase{"NewerGenerationStopsAtADomainMismatch", "HVAC501B",
                 [](nlohmann::json& e) { e["uds"]["dids"].back()["keepsWrong"] = true; }, nullptr, 0,
                 {"10 03", "31 01 02 2A A0 01", "31 01 02 2A A0 23"}, {kNgConnecting, kWrong}, {kHeader, kWrong},
                 {kCorrect, kUnlocking}, {}},
        HvacCase{"NewerGenerationWithEveryDomainLeftOutGoesOnAsPassed", "HVAC501B", nullptr,
                 [](ConfigCRC8Data& record) { ForEachDomain(record, [](ConfigCRC8DomainData& d, int) { d.m_bInclude = 0; }); },
                 1, {"10 03", "31 01 03 02", "22 09 00", "31 01 03 00 00", "31 01 03 00 03", "11 01"},
                 {kNgConnecting, kUnlocking, kCounting, NgChecksumStart(0), NgChecksumStart(3), kTakesOver},
                 {kHeader, L"Für die Domain VCD_1 wird keine CRC-Prüfung durchgeführt.",
                  L"Für die Domain VCD_2 wird keine CRC-Prüfung durchgeführt.", kCorrect, kUnlocking},
                 {}, {3000}},
        HvacCase{"NewerGenerationWhoseResetFailsClosesWithoutWaiting", "HVAC501B",
                 [](nlohmann::json& e) {
                     // The override makes the simulated ECU refuse the reset with "7F 11 22", so
                     // the check shows kResetFailed, returns 0 and records no wait.
                     e["raw"]["rules"].push_back({{"request", "11 01"}, {"override", true},
                                                  {"answer", {{{"kind", "refuse"}, {"data", "7F 11 22"}}}}});
                 },
                 nullptr, 0,
                 {"10 03", "31 01 02 2A A0 01", "31 01 02 2A A0 23", "31 01 03 02", "22 09 00", "31 01 03 00 00",
                  "31 01 03 00 03", "11 01"},
                 {kNgConnecting, kUnlocking, kCounting, NgChecksumStart(0), NgChecksumStart(3), kTakesOver,
                  kResetFailed},
                 {kTakesOver, kResetFailed}, {}, {}}),
    [](const ::testing::TestParamInfo<HvacCase>& param) { return std::string(param.param.name); });

// The runtime's fatal error after the channel opened: both checks close it; the older one
// passes the error on to the dispatcher, the newer one ends with 0 by itself.
class HVACCheckFatalTest : public HVACCheckTest {};

// Both variants run in one test, with the fixture rebuilt between them so the second starts
// uncoded and unfaulted.
TEST_F(HVACCheckFatalTest, ClosesTheChannelAndEndsTheCheckWithZero) {
    for (const char* variant : {"HVAC301B", "HVAC501B"}) {
        SCOPED_TRACE(variant);
        Code(HvacEcu(variant), kDomains);
        // The fault hits at CCCollectMessageStart, after the channel is open and before any
        // request is sent.
        InjectFault("CCCollectMessageStart", dorvex::sim::FaultKind::Fatal);

        EXPECT_EQ(Check(), 0);
        const std::vector<std::wstring> messages = Messages();
        // Only the older check passes the error on, so only it adds the dispatcher's fatal line;
        // each check logs its own line exactly once.
        const bool older = std::string(variant) == "HVAC301B";
        const std::wstring own = older ? L"Fatal-Error in 'CDCFlashData::CheckConfigurationCRC_HVAC()'."
                                       : L"Fatal-Error in 'CDCFlashData::CheckConfigurationCRC_HVACNG()'.";
        EXPECT_EQ(std::count(messages.begin(), messages.end(), own), 1);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), L"Fatal-Error in 'CDCFlashData::CheckConfigurationCRC()'."),
                  older ? 1 : 0);
        EXPECT_TRUE(Requests().empty());   // the first request after the open never reached the ECU
        EXPECT_EQ(dorvex::sim::OpenChannelCount(), 0u);
        EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
        // TearDown then SetUp gives the next variant a fresh fixture; after the last variant,
        // gtest's own TearDown runs on that fresh fixture.
        TearDown();
        SetUp();
    }
}

}  // namespace
