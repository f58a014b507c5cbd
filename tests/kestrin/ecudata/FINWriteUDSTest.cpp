// The VIN written into UDS ECUs by the writer of their variant, against an ECU that takes
// it and one that refuses it: what the ECU receives and keeps, the result, the status texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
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

struct Target {
    const char* ecu;
    const Family* family;
    bool resultPassedOn;
};

std::vector<Target> Targets() {
    std::vector<Target> targets;
    const auto add = [&](const Family& family, bool passedOn, std::initializer_list<const char*> names) {
        for (const char* name : names) targets.push_back({name, &family, passedOn});
    };
    add(kUDS, true, {"ICUC01T", "BMS01B", "RKM01B", "CLCS01B", "ASAM01T", "VCCU01B", "VCCS01B", "CCU01B", "CCHU01B",
                     "API102B", "API202B", "API302B", "API402B", "DCL102B", "DCL202B", "ENM01B", "SRRR01T",
                     "SRRL01T", "RDF02T", "MHS01B", "MHS02B", "EHPS01B", "MPC01T", "MPC02T", "ATC01B", "CLCR01B",
                     "HVAC501B", "RET01T", "TCM01T", "TCM05T", "TPM02T", "TCM04B", "TCM01B", "TCM02B", "EBS01B",
                     "ABS02T", "EAPU02T", "EAPU03T", "VRDU01T", "VRDU02T", "DCM101B", "DCM201B", "DCM301B",
                     "DCM401B", "DCM501B", "CPC301T", "CPC04T", "SMUX101B", "MSF01T", "EIS01T", "CGW01T", "CGW04T",
                     "TPM01T", "EDCU01B"});
    add(kUDS, false, {"CTP01T", "APS301T", "ASA01T", "EIS02T", "IPPC01T"});
    add(kBM, true, {"SHB102B", "SHB202B", "BM0202B", "BM0302B", "BM0402B", "BM0502B", "BM0602B", "BM0702B",
                    "BM0802B", "BM0902B", "BM1002B", "BM1102B", "BM1202B", "BM1302B", "BM1402B", "BM1502B",
                    "HTCU01B"});
    add(kBMS, true, {"BMS02B", "EDCU02B"});
    add(kMCM, false, {"MCM02T", "MCM21T", "NGT21T"});
    add(kMCM, true, {"ACM02T", "ACM21T", "ACM301T"});
    add(kHVAC, true, {"HVAC301B", "HVAC201B"});
    add(kCPC302T, true, {"CPC302T"});
    add(kCPC501T, true, {"CPC501T"});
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
    void StartFinEcu(const std::string& name, bool takesVin, const Family& family) {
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

INSTANTIATE_TEST_SUITE_P(
    Variants, FINWriteTest, ::testing::ValuesIn(WriteCases()),
    [](const ::testing::TestParamInfo<WriteCase>& param) {
        return std::string(param.param.target.ecu) + (param.param.takesVin ? "_Takes" : "_Refuses");
    });

TEST_F(FINWriteFixture, EveryVariantOfTheTableIsListedOnce) {
    EXPECT_EQ(Targets().size(), 88u);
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
    const wchar_t* vin;
    std::string request;
};

class VinLengthTest : public FINWriteFixture, public ::testing::WithParamInterface<VinLengthCase> {};

TEST_P(VinLengthTest, TheRequestCarriesAtMostSeventeenCharacters) {
    StartFinEcu("ICUC01T", true, kUDS);
    theApp.m_sVin = GetParam().vin;
    Engine().WriteFIN(Session(), 1);
    ASSERT_FALSE(Requests().empty());
    EXPECT_EQ(Requests().front(), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VinLengthTest,
    ::testing::Values(VinLengthCase{"Twenty", L"WDB9634031L999999ABC", kVinWrite},
                      VinLengthCase{"Ten", L"WDB9634031", "2E F1 A0 57 44 42 39 36 33 34 30 33 31"}),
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
