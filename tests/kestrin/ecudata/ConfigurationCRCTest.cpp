// The configuration CRCs: what the three reads send and take from a simulated ECU whose
// CRC routine answers from what it stores, and the program's own CRC over the coded data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CrcRecord.h"
#include "EngineFixture.h"
#include "common/DorvexFatalError.h"

namespace {

// Stored codings of the test ECU: 0100, 0200 and 0300; 0999 is unknown to it.
const std::vector<BYTE> k0100{0x00, 0x03, 0x00, 0x0A};
// k0200 and k0300 equal the data CrcEcu adds under 0200 and 0300, and the read-back case shows the
// ECU answering k0100 under 0100.
const std::vector<BYTE> k0200{0x10, 0x20};
const std::vector<BYTE> k0300{0xAA, 0xBB, 0xCC};

// Concatenates in order: Joined({k0100, k0200}) is 00 03 00 0A 10 20, the six bytes the ECU's CRC
// over kTwo covers.
std::vector<BYTE> Joined(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Routine 022A answers with the CRC of the data stored under the DIDs it is sent, which is why the
// expected CRCs are Crc8Of of the domains' codings.
EcuDescription CrcEcu() {
    EcuDescription ecu("MCM21T");
    ecu.Ecu()["uds"]["dids"].push_back({{"id", "0200"}, {"data", "10 20"}});
    ecu.Ecu()["uds"]["dids"].push_back({{"id", "0300"}, {"data", "AA BB CC"}});
    // Assigning replaces any routines of the base description, so routine 0 is 022A.
    ecu.Ecu()["uds"]["routines"] = {{{"id", "022A"}, {"effect", "crc"}}};
    return ecu;
}

// Sets a key of routine 0, the CRC routine that CrcEcu defines.
void SetRoutine(EcuDescription& ecu, const char* key, nlohmann::json value) {
    ecu.Ecu()["uds"]["routines"][0][key] = std::move(value);
}

enum class Read { Whole, PerDomain, ReadBack };

const CString kRule(L'-', 125);

// A blank line " " comes before every block but the first; then the domain name and the coding in
// hex, each between two 125-dash rules.
std::vector<std::wstring> ReadBackBlock(const wchar_t* name, const wchar_t* hex, bool first) {
    std::vector<std::wstring> lines;
    if (!first) lines.push_back(L" ");
    lines.insert(lines.end(), {kRule.GetString(), std::wstring(L"Domain: ") + name, kRule.GetString(),
                               std::wstring(L"CodeString ECU: ") + hex, kRule.GetString()});
    return lines;
}

std::vector<std::wstring> Lines(std::initializer_list<std::vector<std::wstring>> parts) {
    std::vector<std::wstring> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

struct ReadCase {
    const char* name;
    std::function<void(EcuDescription&)> adapt;
    std::vector<CrcDomain> domains;
    Read read;
    int result;
    std::vector<std::string> requests;
    std::vector<std::wstring> messages;
    // Preset to kUntouched before the read, so a read that never writes the field leaves 0x5A.
    int recordCrc;                  // the record's ECU CRC afterwards (preset 0x5A)
    std::vector<int> domainCrcs;    // each domain's ECU CRC afterwards (preset 0x5A)
    // Pauses the engine made, in order: 300 after each domain read back, 400 for each pending
    // answer.
    std::vector<DWORD> waits;
};

const auto kAsItIs = [](EcuDescription&) {};
// The preset of every ECU CRC field, so a field the read does not write keeps this value.
constexpr int kUntouched = 0x5A;

class ConfigurationCRCReads : public EngineFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigurationCRCReads, SendWhatTheRecordListsAndKeepWhatTheEcuAnswered) {
    const ReadCase& c = GetParam();
    EcuDescription ecu = CrcEcu();
    c.adapt(ecu);
    StartEcu(ecu);
    // The record is built before ClearLog, so only the read's own lines are compared.
    CrcRecord record(Session(), Log(), c.domains);
    record.Get()->m_nCRCEcu = kUntouched;
    // Each domain gets the preset too, so a domain skipped, left out or failed shows 0x5A
    // afterwards.
    for (std::size_t i = 0; i < c.domains.size(); ++i) record.Domain(static_cast<int>(i)).m_nCRCEcu = kUntouched;
    ClearLog();

    // -1 is no result of any read, so a branch that never ran would fail.
    int result = -1;
    switch (c.read) {
    case Read::Whole: result = Engine().UDSCalculateConfigurationCRC(1, Log(), record.Get()); break;
    case Read::PerDomain: result = Engine().UDSCalculateConfigurationCRC_SingleDomain(1, Log(), record.Get()); break;
    case Read::ReadBack:
        result = Engine().UDSCalculateConfigurationCRC_SingleDomain_CodeString(1, Log(), record.Get());
        break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(record.Get()->m_nCRCEcu, c.recordCrc);
    for (std::size_t i = 0; i < c.domainCrcs.size(); ++i) {
        EXPECT_EQ(record.Domain(static_cast<int>(i)).m_nCRCEcu, c.domainCrcs[i]) << "domain " << i;
    }
    EXPECT_EQ(m_waits.Waits(), c.waits);
}

// The two DID bytes follow the name; a fifth value of 0 leaves a domain out, as the left-out
// messages show.
const std::vector<CrcDomain> kTwo = {{L"VCD_A", 0x01, 0x00, k0100}, {L"VCD_B", 0x02, 0x00, k0200}};
// VCD_X asks for DID 0999, which the ECU does not store, so its request is refused.
const std::vector<CrcDomain> kThree = {
    {L"VCD_A", 0x01, 0x00, k0100}, {L"VCD_B", 0x02, 0x00, k0200}, {L"VCD_X", 0x09, 0x99, {0x01}}};

// The whole request is 31 01, routine 02 2A, then each included DID: "01 00 02 00" for kTwo; a
// good answer is 71 01 02 2A plus one CRC byte, five bytes, so a missing CRC or an extra 00 fails.
INSTANTIATE_TEST_SUITE_P(
    Requests, ConfigurationCRCReads,
    ::testing::Values(
        ReadCase{"WholeListsTheDidsOfAllIncludedDomains", kAsItIs, kTwo, Read::Whole, 1,
                 {"31 01 02 2A 01 00 02 00"}, {}, Crc8Of(Joined({k0100, k0200})), {kUntouched, kUntouched}, {}},
        ReadCase{"WholeLeavesOutAnExcludedDomainWithItsLine", kAsItIs,
                 {{L"VCD_A", 0x01, 0x00, k0100, 0}, {L"VCD_C", 0x03, 0x00, k0300}}, Read::Whole, 1,
                 {"31 01 02 2A 03 00"}, {L"Für die Domain VCD_A wird keine CRC-Prüfung durchgeführt."},
                 Crc8Of(k0300), {}, {}},
        ReadCase{"WholeAnswerOfFourBytesFails", [](EcuDescription& e) { SetRoutine(e, "answerLength", 4); }, kTwo,
                 Read::Whole, 0, {"31 01 02 2A 01 00 02 00"},
                 {L"Antwort des Steuergerätes: COMPLETE_MSG: 71 01 02 2A ",
                  L"Länge der Antwort enthält 4 Byte, muß aber 5 Byte haben."},
                 kUntouched, {}, {}},
        ReadCase{"WholeAnswerOfSixBytesFails", [](EcuDescription& e) { SetRoutine(e, "answerLength", 6); }, kTwo,
                 Read::Whole, 0, {"31 01 02 2A 01 00 02 00"},
                 {L"Antwort des Steuergerätes: COMPLETE_MSG: 71 01 02 2A " +
                      std::wstring(FormatText(L"%02X", Crc8Of(Joined({k0100, k0200}))).GetString()) + L" 00 ",
                  L"Länge der Antwort enthält 6 Byte, muß aber 5 Byte haben."},
                 kUntouched, {}, {}},
        ReadCase{"WholeAnsweredPendingFirstIsTaken",
                 [](EcuDescription& e) {
                     // The routine answers pending 2 with pendingMs 400, and the expected waits
                     // are two of 400 ms before the CRC is taken.
                     SetRoutine(e, "pending", 2);
                     e.Set("pendingMs", 400);
                 },
                 kTwo, Read::Whole, 1, {"31 01 02 2A 01 00 02 00"}, {}, Crc8Of(Joined({k0100, k0200})), {},
                 {400, 400}},
        ReadCase{"PerDomainAsksEachIncludedDomainAlone", kAsItIs,
                 {{L"VCD_A", 0x01, 0x00, k0100}, {L"VCD_B", 0x02, 0x00, k0200, 0}, {L"VCD_C", 0x03, 0x00, k0300}},
                 Read::PerDomain, 1, {"31 01 02 2A 01 00", "31 01 02 2A 03 00"},
                 {L"Für die Domain VCD_B wird keine CRC-Prüfung durchgeführt."}, kUntouched,
                 {Crc8Of(k0100), kUntouched, Crc8Of(k0300)}, {}},
        ReadCase{"PerDomainStopsAtTheThirdDomainAndKeepsTheFirstTwo", kAsItIs, kThree, Read::PerDomain, 0,
                 {"31 01 02 2A 01 00", "31 01 02 2A 02 00", "31 01 02 2A 09 99"},
                 {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 31 31 "}, kUntouched,
                 {Crc8Of(k0100), Crc8Of(k0200), kUntouched}, {}},
        ReadCase{"ReadBackTakesTheCodingAfterTheHeaderAndPausesAfterEachDomain", kAsItIs, kTwo, Read::ReadBack, 1,
                 {"22 01 00", "22 02 00"},
                 Lines({{L"Die Domains werden aus dem Steuergerät gelesen."},
                        ReadBackBlock(L"VCD_A", L"00 03 00 0A", true),
                        ReadBackBlock(L"VCD_B", L"10 20", false)}),
                 kUntouched, {Crc8Of(k0100), Crc8Of(k0200)}, {300, 300}},
        ReadCase{"ReadBackOfThreeBytesIsAnEmptyCoding", [](EcuDescription& e) { e.Answer("22 01 00", "62 01 00"); },
                 {{L"VCD_A", 0x01, 0x00, k0100}}, Read::ReadBack, 1, {"22 01 00"},
                 Lines({{L"Die Domains werden aus dem Steuergerät gelesen."}, ReadBackBlock(L"VCD_A", L"", true)}),
                 kUntouched, {Crc8Of({})}, {300}},
        ReadCase{"ReadBackOfTwoBytesIsAFailedReadOfTheDomain",
                 [](EcuDescription& e) { e.Answer("22 02 00", "62 02"); }, kTwo, Read::ReadBack, 0,
                 {"22 01 00", "22 02 00"},
                 Lines({{L"Die Domains werden aus dem Steuergerät gelesen."},
                        ReadBackBlock(L"VCD_A", L"00 03 00 0A", true),
                        {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 02 ",
                         L"Länge der Antwort enthält 2 Byte, muß aber 3 Byte haben.",
                         L"Die Domain 'VCD_B' konnte nicht aus dem Steuergerät gelesen werden."}}),
                 kUntouched, {Crc8Of(k0100), kUntouched}, {300}},
        ReadCase{"ReadBackRefusedStopsBeforeTheNextDomain", kAsItIs,
                 {{L"VCD_X", 0x09, 0x99, {0x01}}, {L"VCD_A", 0x01, 0x00, k0100}}, Read::ReadBack, 0, {"22 09 99"},
                 {L"Die Domains werden aus dem Steuergerät gelesen.",
                  L"Antwort des Steuergerätes: REFUSE_MSG: 7F 22 31 ",
                  L"Die Domain 'VCD_X' konnte nicht aus dem Steuergerät gelesen werden."},
                 kUntouched, {kUntouched, kUntouched}, {}},
        ReadCase{"ReadBackWritesTheBlankLineBeforeAnyDomainButTheFirstOfTheList", kAsItIs,
                 {{L"VCD_A", 0x01, 0x00, k0100, 0}, {L"VCD_B", 0x02, 0x00, k0200}}, Read::ReadBack, 1, {"22 02 00"},
                 Lines({{L"Die Domains werden aus dem Steuergerät gelesen.",
                         L"Für die Domain VCD_A wird keine CRC-Prüfung durchgeführt."},
                        ReadBackBlock(L"VCD_B", L"10 20", false)}),
                 kUntouched, {kUntouched, Crc8Of(k0200)}, {300}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

class ConfigurationCRCTest : public EngineFixture {};

TEST_F(ConfigurationCRCTest, MoreIncludedDomainsThanOneRequestHoldsFailBeforeAnythingIsSent) {
    StartEcu(CrcEcu());
    // Counts on both sides of the limit of one request.
    for (const int count : {2047, 2048}) {
        SCOPED_TRACE(count);
        std::vector<CrcDomain> domains(static_cast<std::size_t>(count), CrcDomain{L"D", 0x01, 0x00, {0x01}});
        CrcRecord record(Session(), Log(), domains);
        ClearLog();
        // Trace and received messages are cleared each round, so the empty trace for 2048 reflects
        // only that call.
        dorvex::sim::ClearTrace();
        dorvex::sim::ClearReceived("MCM21T");
        const int result = Engine().UDSCalculateConfigurationCRC(1, Log(), record.Get());
        if (count == 2048) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Messages(), std::vector<std::wstring>{
                                      L"Die ConfigurationCRC-Anfrage fasst höchstens 2047 Domains; eingeschlossen sind 2048."});
            EXPECT_TRUE(dorvex::sim::Trace().empty());
        } else {
            // 4 + 2 * 2047 bytes: the fullest request that a record holds goes out.
            EXPECT_EQ(result, 1);
            ASSERT_EQ(Requests().size(), 1u);
            // Bytes go out as hex pairs with single spaces, so n bytes give 3n - 1 characters: 4 +
            // 2 * 2047 = 4098 bytes, 12293 characters.
            EXPECT_EQ(Requests()[0].size(), (4u + 2u * 2047u) * 3u - 1u);
        }
    }
}

struct CalculationCase {
    const char* name;
    // A CDCFlashData calculation taking no arguments, called on the engine through this pointer.
    int (CDCFlashData::*calculate)();
    std::vector<CrcDomain> domains;
    std::vector<BYTE> covered;            // the bytes the CRC runs over
    std::vector<int> includes;            // each domain's include flag afterwards
    std::vector<std::wstring> leftOut;    // the names logged as left out
};

TEST_F(ConfigurationCRCTest, TheApplicationCrcRunsOverTheCodedDataOfTheDomainsNotLeftOut) {
    // Three lengths, so the covered length alone tells which domains were taken.
    const std::vector<BYTE> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, four{0xA1, 0xA2, 0xA3, 0xA4}, six{9, 8, 7, 6, 5, 4};
    // EBS leaves out 036A by its exact bytes: 36A0 and 0396, the same digits otherwise placed, are
    // kept; TPM02T leaves out 030B and 0305 but keeps 0369; the plain calculation keeps a domain
    // flagged 0 and leaves its flag 0.
    const CalculationCase cases[] = {
        {"PlainTakesEveryDomainWhateverItsFlag", &CDCFlashData::CalculateConfiguarationCRC,
         {{L"A", 0x01, 0x00, ten}, {L"B", 0x03, 0x69, four, 0}, {L"C", 0x02, 0x00, six}},
         Joined({ten, four, six}), {1, 0, 1}, {}},
        {"EbsLeavesOut0369And036A", &CDCFlashData::CalculateConfiguarationCRC_EBS,
         {{L"A", 0x01, 0x00, ten}, {L"B", 0x03, 0x69, four}, {L"C", 0x02, 0x00, six}},
         Joined({ten, six}), {1, 0, 1}, {L"B"}},
        {"EbsOnlyByTheExactUpperCaseDid", &CDCFlashData::CalculateConfiguarationCRC_EBS,
         {{L"A", 0x03, 0x6A, four}, {L"B", 0x36, 0xA0, six}, {L"C", 0x03, 0x96, ten}},
         Joined({six, ten}), {0, 1, 1}, {L"A"}},
        {"Tpm02tLeavesOut0305And030B", &CDCFlashData::CalculateConfiguarationCRC_TPM02T,
         {{L"A", 0x03, 0x0B, four}, {L"B", 0x03, 0x05, six}, {L"C", 0x03, 0x69, ten}},
         ten, {0, 0, 1}, {L"A", L"B"}},
    };
    StartEcu(CrcEcu());
    for (const CalculationCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrcRecord record(Session(), Log(), c.domains);
        // The calculation finds the record only through m_pConfigCRC8Data; it is reset right
        // after, so the engine keeps no pointer to a record that ends with the iteration.
        Engine().m_pConfigCRC8Data = record.Get();
        ClearLog();
        EXPECT_EQ((Engine().*c.calculate)(), 1);
        Engine().m_pConfigCRC8Data = nullptr;
        // Afterwards the record holds the covered bytes themselves, their count in m_nLength and
        // their CRC in m_nCRCComputed.
        EXPECT_EQ(record.Get()->m_nLength, static_cast<int>(c.covered.size()));
        EXPECT_TRUE(std::equal(c.covered.begin(), c.covered.end(), record.Get()->m_pData));
        EXPECT_EQ(record.Get()->m_nCRCComputed, Crc8Of(c.covered));
        std::vector<std::wstring> expected;
        // Left-out lines come first, in domain order, then one line with the computed CRC in two
        // hex digits.
        for (const auto& name : c.leftOut) expected.push_back(L"Für die Domain " + name + L" wird keine CRC-Prüfung durchgeführt.");
        expected.push_back(L"Configuration CRC8 Applikation: " +
                           std::wstring(FormatText(L"%02X", Crc8Of(c.covered)).GetString()));
        EXPECT_EQ(Messages(), expected);
        for (std::size_t i = 0; i < c.includes.size(); ++i) {
            EXPECT_EQ(record.Domain(static_cast<int>(i)).m_bInclude, c.includes[i]) << "domain " << i;
        }
    }
}

TEST_F(ConfigurationCRCTest, TheRuntimesFatalErrorInAReadIsLoggedAndPassedOn) {
    StartEcu(CrcEcu());
    CrcRecord record(Session(), Log(), kTwo);
    ClearLog();
    // The fault is injected into the send call, so the first domain's request ends in the fatal
    // error.
    InjectFault("CCCachedSendCollectionMessage", dorvex::sim::FaultKind::Fatal);
    EXPECT_THROW(Engine().UDSCalculateConfigurationCRC_SingleDomain(1, Log(), record.Get()), DorvexFatalError);
    ASSERT_FALSE(Messages().empty());
    // The last line names the method as CCommonData::UDSCalculateConfigurationCRC_SingleDomain,
    // though it is called on the engine.
    EXPECT_EQ(Messages().back(), L"Fatal-Error in 'CCommonData::UDSCalculateConfigurationCRC_SingleDomain()'.");
}

}  // namespace
