// The configuration check after a real coding run on a simulated ECU: each kind of checker
// passes on a faithful ECU and fails on one that keeps something else than was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CheckFixture.h"
#include "common/DorvexFatalError.h"
#include "sumtor/Sumtor.h"

namespace {

// The CRC of the bytes that the hex text spells, as the checks print it.
CString Crc(const std::string& hex) {
    // Takes two hex digits every three characters, so "11 22 33" gives the bytes 0x11, 0x22 and
    // 0x33; the i + 1 bound stops before a lone trailing digit.
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    // The CRC is printed as two uppercase hex digits, the form the check's report lines use.
    return FormatText(L"%02X", CRC8GetCRCByte(bytes.data(), static_cast<int>(bytes.size())));
}

// The report line of a domain with the payload CRC of its coding and the ECU's CRC.
std::wstring Line(const wchar_t* status, const std::string& coding, const std::string& ecuCoding, const char* did,
                  const wchar_t* name) {
    // The widths 10, 13 and 7 line the fields up under the columns of kHeader; %S takes the narrow
    // DID text, while the other strings are wide.
    return FormatText(L"%10s | %13s | %7s | %S | %s", status, Crc(coding).GetString(), Crc(ecuCoding).GetString(), did,
                      name)
        .GetString();
}

std::wstring Application(const std::string& coded) {
    // The whole-configuration checks log the CRC over all coded bytes in this form; Ecu below
    // gives the same form for the CRC the ECU answers.
    return std::wstring(L"Configuration CRC8 Applikation: ") + Crc(coded).GetString();
}

std::wstring Ecu(const std::string& kept) { return std::wstring(L"Configuration CRC8 ECU: ") + Crc(kept).GetString(); }

// The coding with its first byte inverted, as an ECU with the fault keeps it.
std::string Inverted(const std::string& hex) {
    char first[3];
    // For "44 55", the first byte 0x44 becomes ~0x44 & 0xFF = 0xBB, giving "BB 55"; the mask keeps
    // the negated int to one byte, so it prints as two digits.
    std::snprintf(first, sizeof first, "%02X", ~std::stoi(hex.substr(0, 2), nullptr, 16) & 0xFF);
    return first + hex.substr(2);
}

// This line is logged when the per-domain read stops before any CRC can be compared, as in the
// wrong-length case below.
const std::wstring kCannotCompute = L"Die ConfigurationCRC konnte nicht berechnet werden.";

// The codings have different lengths (3, 2, 4, 10 and 6 bytes), so each domain's DID length and
// CRC differ.
const std::string kA = "11 22 33";
const std::string kB = "44 55";
const std::string kC = "66 77 88 99";
const std::string kTen = "01 02 03 04 05 06 07 08 09 0A";
const std::string kSix = "F1 F2 F3 F4 F5 F6";

struct CheckCase {
    const char* name;
    const char* variant;
    std::vector<CodedDomain> domains;
    // The value Check must return: 1 for a pass, 0 for a failure.
    int result;
    std::vector<std::wstring> lines;        // in this order among the log's messages
    std::vector<std::string> crcRequests;   // the CRC routines and read-backs sent
    std::vector<std::wstring> absent = {};  // lines that must not be logged
};

// Returns three domains coded with kA, kB and kC on the given DIDs. faulty is the index, 0 to 2,
// of the domain whose ECU keeps the inverted coding; -1 leaves every domain faithful.
const std::vector<CodedDomain> Three(const char* first, const char* second, const char* third, int faulty = -1) {
    std::vector<CodedDomain> domains = {{"VCD_1", first, kA}, {"VCD_2", second, kB}, {"VCD_3", third, kC}};
    if (faulty >= 0) domains[static_cast<std::size_t>(faulty)].keepsWrong = true;
    return domains;
}

// Each CheckCase codes an ECU of its variant and then runs the dispatcher once.
class CheckCases : public CheckFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCases, ReportAndVerdictFollowWhatTheEcuKept) {
    const CheckCase& c = GetParam();
    // The ECU is built from the same domains the coding writes, so its DIDs and write services
    // match the coding file.
    Code(CodedEcu(c.variant, c.domains), c.domains);
    EXPECT_EQ(Check(), c.result);
    const std::vector<std::wstring> messages = Messages();
    // The expected lines need only appear in this order; other messages may come between them.
    EXPECT_TRUE(InOrder(messages, c.lines)) << ::testing::PrintToString(messages);
    for (const auto& line : c.absent) EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 0) << line.c_str();
    EXPECT_EQ(CrcRequests(), c.crcRequests);
    // The check destroys the CRC record whatever its verdict.
    EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
    // A failed verdict is shown as well; a passed one is only logged.
    ASSERT_FALSE(m_status.Texts().empty());
    EXPECT_EQ(m_status.Texts().back().text, c.result ? L"Die ConfigurationCRC wird berechnet." : kWrong);
}

// These are the per-domain requests of Three("A001", "A023", "A00B"): the routine 31 01 02 2A
// followed by one DID each. kReadBacks are the reads 22 of the DIDs 0210, A100 and 0214.
const std::vector<std::string> kPerDomain = {"31 01 02 2A A0 01", "31 01 02 2A A0 23", "31 01 02 2A A0 0B"};
const std::vector<std::string> kReadBacks = {"22 02 10", "22 A1 00", "22 02 14"};

// Per-domain checks send the routine once per DID, and read-back checks read each DID; both list
// rows marked Ok, Ignoriert or Fehler. An Ignoriert row keeps the verdict passing, as the CGW04T
// and TCM01T cases show against CGW01T. MCM21T asks once with all DIDs and compares the
// application's CRC with the ECU's, printing no table. EBS01B leaves 0369 and 036A out of both
// CRCs, so only kTen and kSix count and the request names only 0368 and 0370. IPPC01T never asks
// for 1F10.
INSTANTIATE_TEST_SUITE_P(
    Variants, CheckCases,
    ::testing::Values(
        CheckCase{"Cgw04tIgnoresAMismatchOnA023", "CGW04T", Three("A001", "A023", "A00B", 1), 1,
                  {kHeader, Line(L"Ok", kA, kA, "A001", L"VCD_1"), Line(L"Ignoriert", kB, Inverted(kB), "A023", L"VCD_2"),
                   Line(L"Ok", kC, kC, "A00B", L"VCD_3"), kCorrect},
                  kPerDomain, {kWrong}},
        CheckCase{"Cgw01tFailsOnTheSameMismatch", "CGW01T", Three("A001", "A023", "A00B", 1), 0,
                  {kHeader, Line(L"Fehler", kB, Inverted(kB), "A023", L"VCD_2"), kWrong}, kPerDomain, {kCorrect}},
        CheckCase{"Cgw01tPassesOnAFaithfulEcu", "CGW01T", Three("A001", "A023", "A00B"), 1,
                  {kHeader, Line(L"Ok", kB, kB, "A023", L"VCD_2"), kCorrect}, kPerDomain, {kWrong}},
        CheckCase{"TcmIgnoresAMismatchOnB010", "TCM01T", Three("A001", "B010", "A00B", 1), 1,
                  {kHeader, Line(L"Ok", kA, kA, "A001", L"VCD_1"), Line(L"Ignoriert", kB, Inverted(kB), "B010", L"VCD_2"),
                   Line(L"Ok", kC, kC, "A00B", L"VCD_3"), kCorrect},
                  {"31 01 02 2A A0 01", "31 01 02 2A B0 10", "31 01 02 2A A0 0B"}, {kWrong}},
        CheckCase{"TcmFailsOnAMismatchBesideB010", "TCM01T", Three("A001", "B010", "A00B", 2), 0,
                  {kHeader, Line(L"Ok", kB, kB, "B010", L"VCD_2"), Line(L"Fehler", kC, Inverted(kC), "A00B", L"VCD_3"),
                   kWrong},
                  {"31 01 02 2A A0 01", "31 01 02 2A B0 10", "31 01 02 2A A0 0B"}, {kCorrect}},
        CheckCase{"IppcWhoseOnlyDomainIsLeftOutAsksNothingAndPasses", "IPPC01T", {{"VCD_1", "1F10", kA, true}}, 1,
                  {L"Die Domain VCD_1 (DID 1F10) wird aus der CRC-Prüfung ausgeschlossen.", kHeader,
                   L"Für die Domain VCD_1 wird keine CRC-Prüfung durchgeführt.", kCorrect},
                  {}, {kWrong}},
        CheckCase{"IppcLeavesOut1F10UnaskedWhateverItHolds", "IPPC01T", Three("A001", "1F10", "A00B", 1), 1,
                  {L"Die Domain VCD_2 (DID 1F10) wird aus der CRC-Prüfung ausgeschlossen.", kHeader,
                   Line(L"Ok", kA, kA, "A001", L"VCD_1"),
                   L"Für die Domain VCD_2 wird keine CRC-Prüfung durchgeführt.", kCorrect},
                  {"31 01 02 2A A0 01", "31 01 02 2A A0 0B"}},
        CheckCase{"Tcm05tIgnoresA100ReadBackDifferently", "TCM05T", Three("0210", "A100", "0214", 1), 1,
                  {Application(kA + " " + kB + " " + kC), kHeader, Line(L"Ignoriert", kB, Inverted(kB), "A100", L"VCD_2"), kCorrect},
                  kReadBacks, {kWrong}},
        CheckCase{"CtpGroupFailsOnAnyReadBackMismatch", "CTP01T", Three("0210", "A100", "0214", 2), 0,
                  {kHeader, Line(L"Ok", kB, kB, "A100", L"VCD_2"), Line(L"Fehler", kC, Inverted(kC), "0214", L"VCD_3"),
                   kWrong},
                  kReadBacks, {kCorrect}},
        CheckCase{"Cpc501tIgnores029C", "CPC501T", Three("0210", "029C", "0214", 1), 1,
                  {kHeader, Line(L"Ignoriert", kB, Inverted(kB), "029C", L"VCD_2"), kCorrect},
                  {"22 02 10", "22 02 9C", "22 02 14"}, {kWrong}},
        CheckCase{"Cpc501tFailsOn0214", "CPC501T", Three("0210", "029C", "0214", 2), 0,
                  {kHeader, Line(L"Fehler", kC, Inverted(kC), "0214", L"VCD_3"), kWrong},
                  {"22 02 10", "22 02 9C", "22 02 14"}, {kCorrect}},
        CheckCase{"SmuxAsksEachDomainInTheExtendedSession", "SMUX101B", Three("A001", "A023", "A00B"), 1,
                  {L"Extended Session wird gestartet.", kHeader, Line(L"Ok", kC, kC, "A00B", L"VCD_3"), kCorrect},
                  kPerDomain},
        CheckCase{"HtcuIsCheckedAsSmux", "HTCU01B", Three("A001", "A023", "A00B", 0), 0,
                  {L"Extended Session wird gestartet.", kHeader, Line(L"Fehler", kA, Inverted(kA), "A001", L"VCD_1"),
                   kWrong},
                  kPerDomain},
        CheckCase{"Mpc02tFailsOnAnyMismatch", "MPC02T", Three("A001", "A023", "A00B", 2), 0,
                  {kHeader, Line(L"Fehler", kC, Inverted(kC), "A00B", L"VCD_3"), kWrong}, kPerDomain,
                  {L"Extended Session wird gestartet."}},
        CheckCase{"WholeConfigurationPassesOnAFaithfulEcu", "MCM21T", Three("0210", "0211", "0212"), 1,
                  {Application(kA + " " + kB + " " + kC), L"Extended Session wird gestartet.",
                   Ecu(kA + " " + kB + " " + kC), kCorrect},
                  {"31 01 02 2A 02 10 02 11 02 12"}, {kHeader, kWrong}},
        CheckCase{"WholeConfigurationFailsWhenOneDomainIsKeptOtherwise", "MCM21T", Three("0210", "0211", "0212", 1), 0,
                  {Application(kA + " " + kB + " " + kC), Ecu(kA + " " + Inverted(kB) + " " + kC), kWrong},
                  {"31 01 02 2A 02 10 02 11 02 12"}, {kCorrect}},
        CheckCase{"EbsLeavesOut0369And036AOfBothSides", "EBS01B",
                  {{"VCD_1", "0368", kTen}, {"VCD_2", "0369", kC, true}, {"VCD_3", "036A", kB, true},
                   {"VCD_4", "0370", kSix}},
                  1,
                  {L"Für die Domain VCD_2 wird keine CRC-Prüfung durchgeführt.",
                   L"Für die Domain VCD_3 wird keine CRC-Prüfung durchgeführt.", Application(kTen + " " + kSix),
                   Ecu(kTen + " " + kSix), kCorrect},
                  {"31 01 02 2A 03 68 03 70"}},
        CheckCase{"Eis02tReadsBackAfterSessionAndUnlock", "EIS02T", Three("0210", "A100", "0214"), 1,
                  {L"Extended Session wird gestartet.", kHeader, Line(L"Ok", kB, kB, "A100", L"VCD_2"), kCorrect},
                  kReadBacks}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

// Paths on which a check fails before its verdict, passes without a check, or meets the
// runtime's fatal error.
struct PathCase {
    const char* name;
    const char* variant;                          // the ECU coded
    const wchar_t* jobEcu;                        // the job's ECU name at the check; null: the variant
    std::function<void(EcuDescription&)> adapt;   // before the coding
    std::function<void()> meanwhile;              // after the coding, before the check
    // The value Check must return, as in CheckCase.
    int result;
    std::vector<std::wstring> lines;
    std::vector<std::string> crcRequests;
    std::vector<std::wstring> absent = {};
    // True expects no channel to be left open after the check; false expects exactly one open
    // channel.
    bool channelClosed = true;
};

// No-op adaptation and no-op fault, for cases that need neither.
void Nothing(EcuDescription&) {}
void NoFault() {}

// Injects a fault of the given kind into the named runtime function through the fixture.
void FailOnce(const char* function, dorvex::sim::FaultKind kind) { EngineFixture::InjectFault(function, kind); }

// The ECU answers the unlock job negatively.
void RefuseUnlock(EcuDescription& ecu) {
    // Every service named DJ_Unlock is marked to answer negatively.
    for (auto& service : ecu.Ecu()["services"]) {
        if (service["name"] == "DJ_Unlock") service["negative"] = true;
    }
}

// A checker whose ECU refuses the unlock job: it says so and closes the channel before the
// CRCs are computed or asked.
PathCase UnlockRefused(const char* name, const char* variant) {
    // The check fails with the two refusal texts and sends no CRC request; it neither announces
    // the computation nor starts an extended session.
    return PathCase{name, variant, nullptr, RefuseUnlock, NoFault, 0, {L"[Text 18587]", L"[Text 92646]"}, {},
                    {L"Die ConfigurationCRC wird berechnet.", L"Extended Session wird gestartet."}};
}

class PathCases : public CheckFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathCases, EndTheCheckWithTheChannelClosedAndTheRecordDestroyed) {
    const PathCase& c = GetParam();
    // Every path case codes the same three faithful domains; the failure comes only from adapt,
    // meanwhile or the job's ECU name.
    const std::vector<CodedDomain> domains = Three("A001", "A023", "A00B");
    EcuDescription ecu = CodedEcu(c.variant, domains);
    c.adapt(ecu);
    Code(ecu, domains);
    // Changes only the job's ECU name, and only after the coding, so the check sees a name that
    // differs from the coded ECU.
    if (c.jobEcu) theApp.m_sEcuName = c.jobEcu;
    c.meanwhile();
    // A passing case with no expected lines is one the dispatcher skips: it must make no runtime
    // call and log nothing.
    if (c.result == 1 && c.lines.empty()) {
        // Not checked at all: no runtime call, no line.
        EXPECT_EQ(Check(), 1);
        EXPECT_TRUE(dorvex::sim::Trace().empty());
        EXPECT_TRUE(Messages().empty());
    } else {
        EXPECT_EQ(Check(), c.result);
        const std::vector<std::wstring> messages = Messages();
        EXPECT_TRUE(InOrder(messages, c.lines)) << ::testing::PrintToString(messages);
        for (const auto& line : c.absent) EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 0);
    }
    // Every path, checked or not, must end with the expected requests, the expected channel state
    // and the record destroyed.
    EXPECT_EQ(CrcRequests(), c.crcRequests);
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), c.channelClosed ? 0u : 1u);
    EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
}

// An unknown name and the variant written in small letters both pass unchecked. A failed close
// fails the check even when the CRCs are equal, and it leaves the channel open. A routine answer
// of 6 bytes instead of 5 stops the per-domain read before the table. A fatal runtime error is
// logged by both the checker and the dispatcher, which then returns 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathCases,
    ::testing::Values(
        PathCase{"UnknownVariantPassesUnchecked", "CGW01T", L"XYZ01T", Nothing, NoFault, 1, {}, {}},
        PathCase{"VariantInSmallLettersPassesUnchecked", "CGW01T", L"cgw01t", Nothing, NoFault, 1, {}, {}},
        PathCase{"FailedOpenSendsNothing", "CGW01T", nullptr, Nothing,
                 [] { FailOnce("CMInitChannel", dorvex::sim::FaultKind::ChannelError); }, 0, {L"Keine Verbindung zu CGW01T"}, {},
                 {L"Die ConfigurationCRC wird berechnet."}},
        PathCase{"FailedExtendedSessionReadsNothing", "SMUX101B", nullptr,
                 [](EcuDescription& e) { e.Ecu()["uds"]["sessions"] = {1}; }, NoFault, 0,
                 {L"Extended Session wird gestartet.", L"Die Extended Session konnte nicht gestartet werden."}, {},
                 {L"Die ConfigurationCRC wird berechnet."}},
        PathCase{"Eis02tWhoseUnlockFailsReadsNothing", "EIS02T", nullptr, RefuseUnlock, NoFault, 0,
                 {L"Extended Session wird gestartet.", L"[Text 18587]", L"[Text 92646]"}, {},
                 {L"Die ConfigurationCRC wird berechnet."}},
        UnlockRefused("Cgw01tWhoseUnlockFailsAsksNothing", "CGW01T"),
        UnlockRefused("Cgw04tWhoseUnlockFailsAsksNothing", "CGW04T"),
        UnlockRefused("Tcm01tWhoseUnlockFailsAsksNothing", "TCM01T"),
        UnlockRefused("Ippc01tWhoseUnlockFailsAsksNothing", "IPPC01T"),
        UnlockRefused("Mpc02tWhoseUnlockFailsAsksNothing", "MPC02T"),
        PathCase{"AFailedCloseFailsEqualCrcs", "MCM21T", nullptr, Nothing,
                 [] { FailOnce("CMCloseChannel", dorvex::sim::FaultKind::GlobalError); }, 0,
                 {Application(kA + " " + kB + " " + kC), Ecu(kA + " " + kB + " " + kC), L"Verbindung zu MCM21T nicht beendet"},
                 {"31 01 02 2A A0 01 A0 23 A0 0B"}, {kCorrect, kWrong}, false},
        PathCase{"AWrongCrcAnswerFailsTheWholeConfiguration", "MCM21T", nullptr,
                 [](EcuDescription& e) { e.Ecu()["uds"]["routines"][0]["wrongCrc"] = true; }, NoFault, 0,
                 {kWrong}, {"31 01 02 2A A0 01 A0 23 A0 0B"}, {kCorrect}},
        PathCase{"AnAnswerOfTheWrongLengthStopsThePerDomainReadWithoutReport", "CGW01T", nullptr,
                 [](EcuDescription& e) { e.Ecu()["uds"]["routines"][0]["answerLength"] = 6; }, NoFault, 0,
                 {L"Länge der Antwort enthält 6 Byte, muß aber 5 Byte haben.", kCannotCompute},
                 {"31 01 02 2A A0 01"}, {kHeader, kWrong, kCorrect}},
        PathCase{"TheRuntimesFatalErrorInACheckerEndsTheDispatcherWithZero", "CGW01T", nullptr, Nothing,
                 [] { FailOnce("CCCollectMessageStart", dorvex::sim::FaultKind::Fatal); }, 0,
                 {L"Fatal-Error in 'CDCFlashData::CheckConfigurationCRC_CGW()'.",
                  L"Fatal-Error in 'CDCFlashData::CheckConfigurationCRC()'."},
                 {}, {kHeader}}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

}  // namespace
