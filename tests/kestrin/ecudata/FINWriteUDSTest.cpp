// The VIN written into UDS ECUs by the writer of their variant, against an ECU that takes
// it and one that refuses it: what the ECU receives and keeps, the result, the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "SanitizerSample.h"
#include "kestrin/ecudata/FINWriteTargets.h"
#include "kestrin/ecudata/UDSIdentData.h"
#include "seedkey/SeedKey.h"

namespace {

const wchar_t* const kVin = L"WDB9634031L999999";
const std::string kVinWrite = "2E F1 A0 57 44 42 39 36 33 34 30 33 31 4C 39 39 39 39 39 39";
const std::string kLimit = "2E 01 04 FA";
const std::string kOdometer = "2E 01 03 00";
const std::wstring kWriting = L"[Text 92936]";
const std::wstring kRefused = L"[Text 66240]";
const std::wstring kVinLine = L"FIN WDB9634031L999999 wird geschrieben";

const std::string kVinBytes = "574442393633343033314C393939393939";

// What the ECU keeps of a write: identifier and value in hex.
using Kept = std::map<std::uint16_t, std::string>;
const Kept kOdometers{{0x0103, "00"}, {0x0104, "FA"}};
const Kept kVinAndOdometers{{0x0103, "00"}, {0x0104, "FA"}, {0xF1A0, kVinBytes}};

// What a writer does against the ECU that takes the VIN and the one that refuses it. The ECU
// takes the VIN only in the session and behind the access level that the family enters first.
struct Family {
    std::uint8_t session;                    // the VIN write needs it; 0: any
    std::uint8_t level;                      // the access level the VIN write needs; 0: none
    std::vector<std::string> taken;          // the requests, keys hidden
    std::vector<std::string> refused;
    int refusedResult;                       // of the writer
    std::vector<std::wstring> refusedStatus;
    std::vector<DWORD> waits;
    Kept keptTaken;                          // what the ECU that takes the VIN keeps afterwards
    Kept keptRefused;
};

const Family kUDS{0, 0, {kVinWrite, kLimit, kOdometer}, {kVinWrite}, 0, {kWriting, kRefused}, {}, kVinAndOdometers, {}};
const Family kBMS{0, 0, {kVinWrite, kLimit, kOdometer}, {kVinWrite, kLimit, kOdometer}, 1, {kWriting}, {},
                  kVinAndOdometers, kOdometers};
const Family kBM{0, 0, {kVinWrite, kLimit, kOdometer}, {kVinWrite, kLimit, kOdometer}, 1, {kWriting, kRefused}, {},
                 kVinAndOdometers, kOdometers};
const Family kMCM{0, 0, {kOdometer, kLimit, kVinWrite}, {kOdometer, kLimit, kVinWrite}, 1, {kWriting, kRefused}, {5000},
                  kVinAndOdometers, kOdometers};
const Family kHVAC{3, 0x65, {"10 03", "27 65", "27 66 <key>", kVinWrite, "2E 02 CE 65", "22 02 CE"},
                   {"10 03", "27 65", "27 66 <key>", kVinWrite}, 0, {kWriting, kRefused}, {},
                   {{0x02CE, "65"}, {0xF1A0, kVinBytes}}, {}};
const Family kCPC302T{3, 0x61, {"10 03", "27 61", "27 62 <key>", kVinWrite, kLimit, kOdometer},
                      {"10 03", "27 61", "27 62 <key>", kVinWrite}, 0, {kWriting, kRefused}, {}, kVinAndOdometers, {}};
const Family kCPC501T{0, 0x63, {"27 63", "27 64 <key>", kVinWrite, kLimit, kOdometer},
                      {"27 63", "27 64 <key>", kVinWrite, kLimit, kOdometer}, 1, {kWriting, kRefused}, {},
                      kVinAndOdometers, kOdometers};

using Writer = int (CDCFlashData::*)(CSgCom25*, int);

struct Target {
    const char* ecu;
    const Family* family;
    Writer writer;
    bool resultPassedOn;
};

std::vector<Target> Targets() {
    std::vector<Target> targets;
    const auto add = [&](const Family& family, Writer writer, bool passedOn, std::initializer_list<const char*> names) {
        for (const char* name : names) targets.push_back({name, &family, writer, passedOn});
    };
    constexpr Writer kWriteUDS = &CDCFlashData::WriteFINUDS;
    constexpr Writer kWriteBM = &CDCFlashData::WriteFINUDS_BM;
    constexpr Writer kWriteMCM = &CDCFlashData::WriteFINUDS_MCM;
    constexpr Writer kWriteHVAC = &CDCFlashData::WriteFINUDS_HVAC;
    add(kUDS, kWriteUDS, true, {"ICUC01T", "BMS01B", "RKM01B", "CLCS01B", "ASAM01T", "VCCU01B", "VCCS01B", "CCU01B", "CCHU01B",
                     "API102B", "API202B", "API302B", "API402B", "DCL102B", "DCL202B", "ENM01B", "SRRR01T",
                     "SRRL01T", "RDF02T", "MHS01B", "MHS02B", "EHPS01B", "MPC01T", "MPC02T", "ATC01B", "CLCR01B",
                     "HVAC501B", "RET01T", "TCM01T", "TCM05T", "TPM02T", "TCM04B", "TCM01B", "TCM02B", "EBS01B",
                     "ABS02T", "EAPU02T", "EAPU03T", "VRDU01T", "VRDU02T", "DCM101B", "DCM201B", "DCM301B",
                     "DCM401B", "DCM501B", "CPC301T", "CPC04T", "SMUX101B", "MSF01T", "EIS01T", "CGW01T", "CGW04T",
                     "TPM01T", "EDCU01B"});
    add(kUDS, kWriteUDS, false, {"CTP01T", "APS301T", "ASA01T", "EIS02T", "IPPC01T"});
    add(kBM, kWriteBM, true, {"SHB102B", "SHB202B", "BM0202B", "BM0302B", "BM0402B", "BM0502B", "BM0602B", "BM0702B",
                    "BM0802B", "BM0902B", "BM1002B", "BM1102B", "BM1202B", "BM1302B", "BM1402B", "BM1502B",
                    "HTCU01B"});
    add(kBMS, &CDCFlashData::WriteFINUDS_BMS, true, {"BMS02B", "EDCU02B"});
    add(kMCM, kWriteMCM, false, {"MCM02T", "MCM21T", "NGT21T"});
    add(kMCM, kWriteMCM, true, {"ACM02T", "ACM21T", "ACM301T"});
    add(kHVAC, kWriteHVAC, true, {"HVAC301B", "HVAC201B"});
    add(kCPC302T, &CDCFlashData::WriteFINUDS_CPC302T, true, {"CPC302T"});
    add(kCPC501T, &CDCFlashData::WriteFINUDS_CPC501T, true, {"CPC501T"});
    return targets;
}

struct WriteCase {
    Target target;
    bool takesVin;
};

class FINWriteFixture : public EngineFixture {
protected:
    // The MCM21T of the tests named as the variant, with the VIN rule of the family: it takes
    // the VIN (F1A0 writable) or refuses it; it takes the odometer values and the FIN WORM
    // counter. The families' unlock jobs are security jobs of their levels (offered in the
    // extended session where the family enters it first).
    void StartFinEcu(const std::string& name, bool takesVin, const Family& family,
                     const std::function<void(EcuDescription&)>& adapt = {}) {
        EcuDescription ecu("MCM21T");
        ecu.Set("name", name);
        ecu.Set("comParams", {{"CP_CS_SUG", 21}});
        auto& dids = ecu.Ecu()["uds"]["dids"];
        for (auto& did : dids) {
            if (did["id"] == "F1A0") {
                did.update({{"writable", takesVin}, {"length", 17}});
                if (family.session != 0) did["session"] = family.session;
                if (family.level != 0) did["securityLevel"] = family.level;
            }
            if (did["id"] == "0103" || did["id"] == "0104") did.update({{"writable", true}, {"length", 1}});
        }
        dids.push_back({{"id", "02CE"}, {"data", "00"}, {"writable", true}, {"length", 1}});
        auto& security = ecu.Ecu()["uds"]["security"];
        auto& services = ecu.Ecu()["services"];
        for (const auto& [job, level, session] : {std::tuple{"DJ_SecurityAccess_Level_AS", 0x61, 3},
                                                  std::tuple{"DJ_SecurityAccess_Config_AS", 0x63, 0},
                                                  std::tuple{"DJ_Unlock_HVAC", 0x65, 3}}) {
            security.push_back({{"level", level}, {"seedLength", 4}});
            if (session != 0) security.back()["session"] = session;
            services.push_back({{"name", job}, {"securityAccess", level}});
        }
        if (adapt) adapt(ecu);
        StartEcu(ecu);
        theApp.m_sVin = kVin;
        theApp.m_sPreService = L"DJ_Unlock_HVAC";
    }

    // The identifiers the ECU holds written, their values in hex.
    static Kept KeptInEcu() {
        Kept kept;
        const std::optional<dorvex::sim::EcuStatus> ecu = dorvex::sim::Status(win32::WideToUtf8(theApp.m_sEcuName.GetString()));
        if (!ecu) return kept;
        for (const auto& [id, value] : ecu->identifiers) kept[id] = seedkey::HexText(value);
        return kept;
    }

    std::wstring VinInEcu() {
        UDSIdentData data;
        Engine().UDSReadVINCurrent(&data, 1, Log());
        return data.m_strVINCurrent.GetString();
    }

    std::vector<std::wstring> StatusTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& text : m_status.Texts()) texts.push_back(text.text);
        return texts;
    }
};

class FINWriteTest : public FINWriteFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FINWriteTest, TheWriterOfTheVariantWritesTheVin) {
    const WriteCase& c = GetParam();
    const Family& family = *c.target.family;
    StartFinEcu(c.target.ecu, c.takesVin, family);
    const int result = Engine().WriteFIN(Session(), 1);
    if (c.takesVin) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(RequestsKeysHidden(), family.taken);
        EXPECT_EQ(StatusTexts(), std::vector<std::wstring>{kWriting});
        EXPECT_EQ(KeptInEcu(), family.keptTaken);
        EXPECT_EQ(VinInEcu(), L"WDB9634031L999999");
    } else {
        EXPECT_EQ(result, c.target.resultPassedOn ? family.refusedResult : 1);
        EXPECT_EQ(RequestsKeysHidden(), family.refused);
        EXPECT_EQ(StatusTexts(), family.refusedStatus);
        EXPECT_EQ(KeptInEcu(), family.keptRefused);
        EXPECT_EQ(VinInEcu(), L"WDB9634031L654321");
    }
    EXPECT_EQ(m_waits.Waits(), family.waits);
}

std::vector<WriteCase> WriteCases() {
    std::vector<WriteCase> cases;
    for (const Target& target : Targets()) {
        cases.push_back({target, true});
        cases.push_back({target, false});
    }
    return cases;
}

// Every variant in the normal build; under the sanitizers every third case, so that the sample
// keeps variants that take the FIN and variants that refuse it.
INSTANTIATE_TEST_SUITE_P(
    Variants, FINWriteTest, ::testing::ValuesIn(EveryNth(WriteCases(), SanitizerSample(3, 3))),
    [](const ::testing::TestParamInfo<WriteCase>& param) {
        return std::string(param.param.target.ecu) + (param.param.takesVin ? "_Takes" : "_Refuses");
    });

// The program's table holds the variants of the test's list, each once and with its writer
// and result: no more, no fewer.
TEST_F(FINWriteFixture, TheProgramsTableHoldsEveryVariantWithItsWriter) {
    const std::vector<Target> targets = Targets();
    std::set<std::string> names;
    for (const Target& target : targets) names.insert(target.ecu);
    EXPECT_EQ(names.size(), 88u);
    EXPECT_EQ(kFINTargets.size(), targets.size());
    for (const Target& target : targets) {
        SCOPED_TRACE(target.ecu);
        const FINTarget* entry = FindVariant(kFINTargets, CString(win32::Utf8ToWide(target.ecu).c_str()));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->writer == target.writer);
        EXPECT_EQ(entry->resultPassedOn, target.resultPassedOn);
    }
}

TEST_F(FINWriteFixture, HVACReadsItsCounterBackAndLogsIt) {
    StartFinEcu("HVAC301B", true, kHVAC);
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), 1);
    const auto messages = Messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(std::vector<std::wstring>(messages.end() - 4, messages.end()),
              (std::vector<std::wstring>{kVinLine, L"Der FIN WORM Counter wird gesetzt.",
                                         L"Der FIN WORM Counter wird gelesen.", L"FIN WORM Counter 101."}));
}

// The steps of the writers around the VIN: the channel's CP_CS_SUG afterwards, an unlock job
// or an extended session that fails (no VIN is then written), refused odometer and counter
// writes and a refused counter read.
struct PathCase {
    const char* name;
    const char* ecu;
    const Family* family;
    std::function<void(EcuDescription&)> adapt;   // null: the ECU that takes the VIN
    const wchar_t* preService;                    // null: the HVAC unlock job
    int result;
    std::vector<std::string> requests;            // keys hidden
    std::vector<std::wstring> lines;              // in this order, others between them
    int csSug;                                    // of the channel afterwards
};

void Refuse(EcuDescription& ecu, std::initializer_list<const char*> dids) {
    for (auto& did : ecu.Ecu()["uds"]["dids"]) {
        for (const char* id : dids) {
            if (did["id"] == id) did["writable"] = false;
        }
    }
}

const std::wstring kUnlocking = L"[Text 18587]";
const std::wstring kNotUnlocked = L"[Text 62984]";
const std::wstring kCounterRead = L"Der FIN WORM Counter wird gelesen.";

class FINWritePathTest : public FINWriteFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FINWritePathTest, TheWriterGoesOnOrStopsAsItsFamilyDoes) {
    const PathCase& c = GetParam();
    StartFinEcu(c.ecu, true, *c.family, c.adapt);
    if (c.preService) theApp.m_sPreService = c.preService;
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), c.result);
    EXPECT_EQ(RequestsKeysHidden(), c.requests);
    const auto messages = Messages();
    auto at = messages.begin();
    for (const auto& line : c.lines) {
        at = std::find(at, messages.end(), line);
        ASSERT_NE(at, messages.end()) << "missing or out of order: " << win32::WideToUtf8(line);
    }
    EXPECT_EQ(BroskGetComParameter(Session(), CString(L"CP_CS_SUG"), 1, Log()), c.csSug);
    const bool vinWritten = std::count(c.requests.begin(), c.requests.end(), kVinWrite) != 0;
    EXPECT_EQ(VinInEcu(), vinWritten ? L"WDB9634031L999999" : L"WDB9634031L654321");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FINWritePathTest,
    ::testing::Values(
        PathCase{"ICUC01TKeepsTheChannelsValue", "ICUC01T", &kUDS, nullptr, nullptr, 1, kUDS.taken, {kVinLine}, 21},
        PathCase{"SHB102BSetsTwelve", "SHB102B", &kBM, nullptr, nullptr, 1, kBM.taken, {kVinLine}, 12},
        PathCase{"HVAC301BSetsFive", "HVAC301B", &kHVAC, nullptr, nullptr, 1, kHVAC.taken, {kVinLine}, 5},
        PathCase{"TCM04BSetsTen", "TCM04B", &kUDS, nullptr, nullptr, 1, kUDS.taken, {kVinLine}, 10},
        PathCase{"HVAC301BWithoutItsUnlockJob", "HVAC301B", &kHVAC, nullptr, L"DJ_Missing", 0, {"10 03"},
                 {kUnlocking, kNotUnlocked}, 5},
        PathCase{"CPC501TWithoutItsUnlockJob", "CPC501T", &kCPC501T,
                 [](EcuDescription& ecu) {
                     auto& services = ecu.Ecu()["services"];
                     services.erase(std::remove_if(services.begin(), services.end(),
                                                   [](const nlohmann::json& service) {
                                                       return service["name"] == "DJ_SecurityAccess_Config_AS";
                                                   }),
                                    services.end());
                 },
                 nullptr, 0, {}, {kUnlocking, kNotUnlocked}, 21},
        PathCase{"CPC302TWithoutTheExtendedSession", "CPC302T", &kCPC302T,
                 [](EcuDescription& ecu) { ecu.Refuse("10 03", 0x22); }, nullptr, 0, {"10 03"},
                 {L"Die Extended Session konnte nicht gestartet werden."}, 21},
        PathCase{"HVAC301BCounterWriteRefused", "HVAC301B", &kHVAC,
                 [](EcuDescription& ecu) { Refuse(ecu, {"02CE"}); }, nullptr, 1, kHVAC.taken,
                 {kVinLine, L"Der FIN WORM Counter wird gesetzt.", L"Der FIN WORM Counter konnte nicht gesetzt werden.",
                  kCounterRead, L"FIN WORM Counter 0."},
                 5},
        PathCase{"HVAC301BCounterReadRefused", "HVAC301B", &kHVAC,
                 [](EcuDescription& ecu) { ecu.Refuse("22 02 CE", 0x22); }, nullptr, 0, kHVAC.taken,
                 {kVinLine, kCounterRead, L"Der FIN WORM Counter konnte nicht gelesen werden."}, 5},
        PathCase{"ICUC01TOdometerWritesRefused", "ICUC01T", &kUDS,
                 [](EcuDescription& ecu) { Refuse(ecu, {"0103", "0104"}); }, nullptr, 1, kUDS.taken,
                 {kVinLine, L"VINOdometerLimit wird auf 250 km gesetzt.", L"VINOdometerLimit konnte nicht gesetzt werden.",
                  L"VINOdometerValue wird auf 0 km gesetzt.", L"VINOdometerValue konnte nicht gesetzt werden."},
                 21}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

// The runtime's fatal error in the VIN write: logged by the write, by its writer and by the
// dispatcher, which ends it with 0.
TEST_F(FINWriteFixture, TheRuntimesFatalErrorIsLoggedOnItsWayUpAndEndsWithZero) {
    StartFinEcu("HVAC301B", true, kHVAC);
    InjectFaultAtCall("CCCachedSendCollectionMessage", 2, dorvex::sim::FaultKind::Fatal);   // 10 03, then the VIN
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), 0);
    std::vector<std::wstring> fatal;
    for (const auto& message : Messages()) {
        if (message.starts_with(L"Fatal-Error in '")) fatal.push_back(message);
    }
    EXPECT_EQ(fatal, (std::vector<std::wstring>{L"Fatal-Error in 'CCommonData::UDSWriteVINCurrent()'.",
                                                 L"Fatal-Error in 'CDCFlashData::WriteFINUDS_HVAC()'.",
                                                 L"Fatal-Error in 'CDCFlashData::WriteFIN()'."}));
    EXPECT_EQ(VinInEcu(), L"WDB9634031L654321");
}

// The VIN write of an ECU whose family enters the extended session or unlocks first: refused
// before that, taken after it.
struct AccessCase {
    const char* name;
    const char* ecu;
    const Family* family;
    bool extended;            // the extended session entered first
    const wchar_t* unlock;    // the unlock job run then; null: none
    int result;
    const char* answer;       // the ECU's answer to the VIN write
};

class VinAccessTest : public FINWriteFixture, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(VinAccessTest, TheEcuTakesTheVinOnlyInItsSessionAndBehindItsAccessLevel) {
    const AccessCase& c = GetParam();
    StartFinEcu(c.ecu, true, *c.family);
    if (c.extended) {
        ASSERT_EQ(Engine().UDSSessionControl(1, 3, Log()), 1);
    }
    if (c.unlock) Engine().DoJob(Session(), c.unlock);
    EXPECT_EQ(Engine().UDSWriteVINCurrent(kVin, 1, Log()), c.result);
    std::string answer;
    for (const dorvex::sim::TraceEntry& entry : dorvex::sim::Trace()) {
        if (!entry.messages.empty()) answer = entry.messages.back();
    }
    EXPECT_EQ(answer, std::string("received ") + c.answer + " (3 bytes)");
    EXPECT_EQ(KeptInEcu().count(0xF1A0), c.result == 1 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Families, VinAccessTest,
    ::testing::Values(
        AccessCase{"CPC302TInTheDefaultSession", "CPC302T", &kCPC302T, false, nullptr, 0, "7F 2E 31"},
        AccessCase{"CPC302TBeforeTheUnlock", "CPC302T", &kCPC302T, true, nullptr, 0, "7F 2E 33"},
        // Its level is offered in the extended session only.
        AccessCase{"CPC302TUnlockOutsideTheExtendedSession", "CPC302T", &kCPC302T, false,
                   L"DJ_SecurityAccess_Level_AS", 0, "7F 2E 31"},
        AccessCase{"CPC302TUnlocked", "CPC302T", &kCPC302T, true, L"DJ_SecurityAccess_Level_AS", 1, "6E F1 A0"},
        AccessCase{"CPC501TBeforeTheUnlock", "CPC501T", &kCPC501T, false, nullptr, 0, "7F 2E 33"},
        AccessCase{"CPC501TUnlocked", "CPC501T", &kCPC501T, false, L"DJ_SecurityAccess_Config_AS", 1, "6E F1 A0"},
        AccessCase{"HVAC301BWithAnotherLevelUnlocked", "HVAC301B", &kHVAC, true, L"DJ_SecurityAccess_Level_AS", 0,
                   "7F 2E 33"},
        AccessCase{"HVAC301BUnlocked", "HVAC301B", &kHVAC, true, L"DJ_Unlock_HVAC", 1, "6E F1 A0"}),
    [](const ::testing::TestParamInfo<AccessCase>& param) { return std::string(param.param.name); });

TEST_F(FINWriteFixture, TCM04BWithAFailingComParameterWritesNothing) {
    StartFinEcu("TCM04B", true, kUDS);
    InjectFault("CCSetComParameter", dorvex::sim::FaultKind::ChannelError);
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(m_status.Texts().empty());
}

struct VinLengthCase {
    const char* name;
    const char* ecu;
    const wchar_t* vin;
    std::vector<std::string> requests;   // the VIN write's, when one is sent
    int result;
};

class VinLengthTest : public FINWriteFixture, public ::testing::WithParamInterface<VinLengthCase> {};

// A VIN longer than seventeen characters is never cut into another VIN: nothing of it is
// sent, the log names it whole, and the writer takes it as a VIN the ECU refused.
TEST_P(VinLengthTest, AVinIsWrittenWholeOrNotAtAll) {
    const VinLengthCase& c = GetParam();
    const bool mcm = std::string(c.ecu) == "MCM21T";
    StartFinEcu(c.ecu, true, mcm ? kMCM : kUDS);
    theApp.m_sVin = c.vin;
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), c.result);
    std::vector<std::string> vinWrites;
    for (const std::string& request : Requests()) {
        if (request.starts_with("2E F1 A0")) vinWrites.push_back(request);
    }
    EXPECT_EQ(vinWrites, c.requests);
    const std::wstring refused = L"Die FIN '" + std::wstring(c.vin) + L"' hat mehr als 17 Zeichen und wird nicht geschrieben.";
    const auto messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), refused), c.requests.empty() ? 1 : 0);
    if (c.requests.empty()) {
        EXPECT_FALSE(KeptInEcu().contains(0xF1A0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VinLengthTest,
    ::testing::Values(VinLengthCase{"Twenty", "ICUC01T", L"WDB9634031L999999ABC", {}, 0},
                      VinLengthCase{"Eighteen", "ICUC01T", L"WDB9634031L9999990", {}, 0},
                      VinLengthCase{"EighteenOnAnEngine", "MCM21T", L"WDB9634031L9999990", {}, 1},
                      VinLengthCase{"Seventeen", "ICUC01T", L"WDB9634031L999999", {kVinWrite}, 1},
                      VinLengthCase{"Ten", "ICUC01T", L"WDB9634031", {"2E F1 A0 57 44 42 39 36 33 34 30 33 31"}, 0}),
    [](const ::testing::TestParamInfo<VinLengthCase>& param) { return std::string(param.param.name); });

TEST_F(FINWriteFixture, AVariantOutsideTheTableIsLeftAlone) {
    for (const char* name : {"mcm21t", "XYZ01T"}) {
        StartFinEcu(name, true, kUDS);
        EXPECT_EQ(Engine().WriteFIN(Session(), 1), 1) << name;
        EXPECT_TRUE(Requests().empty()) << name;
        EXPECT_TRUE(LogText().empty()) << name;
        TearDown();
        SetUp();
    }
}

}  // namespace
