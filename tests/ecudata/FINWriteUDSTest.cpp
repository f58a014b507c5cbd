// The VIN written into UDS ECUs by the writer of their variant, against an ECU that takes
// it and one that refuses it: what the ECU receives and keeps, the result, the status texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ecudata/UDSIdentData.h"

namespace {

const wchar_t* const kVin = L"WDB9634031L999999";
// "2E F1 A0" followed by the 17 characters of kVin, one byte each.
const std::string kVinWrite = "2E F1 A0 57 44 42 39 36 33 34 30 33 31 4C 39 39 39 39 39 39";
// kLimit and kOdometer write DIDs 0104 and 0103, which StartFinEcu always makes writable.
const std::string kLimit = "2E 01 04 FA";
const std::string kOdometer = "2E 01 03 00";
const std::wstring kWriting = L"[Text 92936]";
const std::wstring kRefused = L"[Text 66240]";

// What a writer does against the ECU that takes the VIN and the one that refuses it.
struct Family {
    std::vector<std::string> taken;
    std::vector<std::string> refused;
    int refusedResult;                       // of the writer
    std::vector<std::wstring> refusedStatus;
    std::vector<DWORD> waits;
};

// A plain UDS writer stops after a refused VIN write and answers 0; BMS and BM continue with both
// writes and answer 1, and BMS shows no refusal text.
const Family kUDS{{kVinWrite, kLimit, kOdometer}, {kVinWrite}, 0, {kWriting, kRefused}, {}};
const Family kBMS{{kVinWrite, kLimit, kOdometer}, {kVinWrite, kLimit, kOdometer}, 1, {kWriting}, {}};
const Family kBM{{kVinWrite, kLimit, kOdometer}, {kVinWrite, kLimit, kOdometer}, 1, {kWriting, kRefused}, {}};
// The MCM writer sends the odometer and limit first and the VIN last, and waits 5000 in both
// outcomes.
const Family kMCM{{kOdometer, kLimit, kVinWrite}, {kOdometer, kLimit, kVinWrite}, 1, {kWriting, kRefused}, {5000}};
// The HVAC writer unlocks with "27 65" and, after the VIN, writes DID 02CE and reads it back; a
// refusal stops it after the VIN write.
const Family kHVAC{{"10 03", "27 65", kVinWrite, "2E 02 CE 65", "22 02 CE"}, {"10 03", "27 65", kVinWrite}, 0,
                   {kWriting, kRefused}, {}};
const Family kCPC302T{{"10 03", "27 61", kVinWrite, kLimit, kOdometer}, {"10 03", "27 61", kVinWrite}, 0,
                      {kWriting, kRefused}, {}};
const Family kCPC501T{{"27 63", kVinWrite, kLimit, kOdometer}, {"27 63", kVinWrite, kLimit, kOdometer}, 1,
                      {kWriting, kRefused}, {}};

// With resultPassedOn false, a refusal still yields 1, whatever the family's refusedResult.
struct Target {
    const char* ecu;
    const Family* family;
    bool resultPassedOn;
};

std::vector<Target> Targets() {
    std::vector<Target> targets;
    // Targets keep a pointer to the family; the families are namespace-level constants, so the
    // pointers outlive every test.
    const auto add = [&](const Family& family, bool passedOn, std::initializer_list<const char*> names) {
        for (const char* name : names) targets.push_back({name, &family, passedOn});
    };
    // The lists add up to 88 names, the count checked below.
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
    // The MCM21T of the tests named as the variant; it takes the VIN (F1A0 writable) or
    // refuses it, and answers the unlock jobs of the families.
    void StartFinEcu(const std::string& name, bool takesVin) {
        // Every variant runs on the MCM21T description; only its name changes, so the writer is
        // chosen by name alone.
        EcuDescription ecu("MCM21T");
        ecu.Set("name", name);
        ecu.Set("comParams", {{"CP_CS_SUG", 21}});
        auto& dids = ecu.Ecu()["uds"]["dids"];
        for (auto& did : dids) {
            // Only the VIN DID follows takesVin; 0103 and 0104 are made writable in both cases, so
            // a refusal comes from the VIN write alone.
            if (did["id"] == "F1A0") did["writable"] = takesVin;
            if (did["id"] == "0103" || did["id"] == "0104") did["writable"] = true;
        }
        // DID 02CE is added as one writable byte, starting at "00", for the HVAC writer's write
        // and read-back.
        dids.push_back({{"id", "02CE"}, {"data", "00"}, {"writable", true}, {"length", 1}});
        auto& services = ecu.Ecu()["services"];
        services.push_back({{"name", "DJ_SecurityAccess_Level_AS"}, {"request", "27 61"}});
        services.push_back({{"name", "DJ_SecurityAccess_Config_AS"}, {"request", "27 63"}});
        services.push_back({{"name", "DJ_Unlock_HVAC"}, {"request", "27 65"}});
        // Each security access request gets its positive answer, so the unlock steps never stop a
        // writer.
        ecu.Answer("27 61", "67 61");
        ecu.Answer("27 63", "67 63");
        ecu.Answer("27 65", "67 65");
        StartEcu(ecu);
        // The VIN and the pre-service name are set after StartEcu and read by WriteFIN.
        theApp.m_sVin = kVin;
        theApp.m_sPreService = L"DJ_Unlock_HVAC";
    }

    // Reads the VIN back from the ECU; after a refusal it is still the description's
    // "WDB9634031L654321".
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
    StartFinEcu(c.target.ecu, c.takesVin);
    const int result = Engine().WriteFIN(Session(), 1);
    if (c.takesVin) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Requests(), family.taken);
        EXPECT_EQ(StatusTexts(), std::vector<std::wstring>{kWriting});
        EXPECT_EQ(VinInEcu(), L"WDB9634031L999999");
    } else {
        // A refusal yields the family's refusedResult only for targets that pass the result on.
        EXPECT_EQ(result, c.target.resultPassedOn ? family.refusedResult : 1);
        EXPECT_EQ(Requests(), family.refused);
        EXPECT_EQ(StatusTexts(), family.refusedStatus);
        EXPECT_EQ(VinInEcu(), L"WDB9634031L654321");
    }
    EXPECT_EQ(m_waits.Waits(), family.waits);
}

// Each target is run twice, taking and refusing the VIN: 176 cases in all.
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
        // Gives test names such as "ICUC01T_Takes" and "ICUC01T_Refuses".
        return std::string(param.param.target.ecu) + (param.param.takesVin ? "_Takes" : "_Refuses");
    });

TEST_F(FINWriteFixture, EveryVariantOfTheTableIsListedOnce) {
    EXPECT_EQ(Targets().size(), 88u);
}

TEST_F(FINWriteFixture, HVACReadsItsCounterBackAndLogsIt) {
    StartFinEcu("HVAC301B", true);
    EXPECT_EQ(Engine().WriteFIN(Session(), 1), 1);
    const auto messages = Messages();
    ASSERT_GE(messages.size(), 4u);
    // Only the last four messages are compared: the HVAC writer ends by reading back its counter
    // and logging it.
    EXPECT_EQ(std::vector<std::wstring>(messages.end() - 4, messages.end()),
              (std::vector<std::wstring>{L"[Text 66257]", L"Der FIN WORM Counter wird gesetzt.",
                                         L"Der FIN WORM Counter wird gelesen.", L"FIN WORM Counter 101."}));
}

TEST_F(FINWriteFixture, TCM04BWithAFailingComParameterWritesNothing) {
    StartFinEcu("TCM04B", true);
    // With the communication parameter failing, the writer answers 0 before any request or status
    // text.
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

// A VIN of 20 characters is cut to the 17 of kVinWrite; one of 10 characters goes out as 10 bytes,
// with no padding.
TEST_P(VinLengthTest, TheRequestCarriesAtMostSeventeenCharacters) {
    StartFinEcu("ICUC01T", true);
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
    // "mcm21t" differs from a listed name only in case, and XYZ01T is not listed; both must get no
    // request and no log text.
    for (const char* name : {"mcm21t", "XYZ01T"}) {
        StartFinEcu(name, true);
        EXPECT_EQ(Engine().WriteFIN(Session(), 1), 1) << name;
        EXPECT_TRUE(Requests().empty()) << name;
        EXPECT_TRUE(LogText().empty()) << name;
        // TearDown and SetUp between names give the second name a fresh ECU, log and request list.
        TearDown();
        SetUp();
    }
}

}  // namespace
