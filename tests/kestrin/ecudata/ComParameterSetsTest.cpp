// The engine's channel parameters by ECU variant, the command line's parameters after them,
// the channel open with them and a single parameter set on an open channel.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "SanitizerSample.h"
#include "brosk/jobs/Brosk.h"

namespace {

using Parameters = std::vector<std::pair<std::wstring, int>>;

// The frame of 88 tildes that the engine logs before and after the command line's parameters, as
// the expected messages of both command-line cases show.
const std::wstring kComParameterFrame(88, L'~');

class ComParameterFixture : public EngineFixture {
protected:
    // The engine's array is destroyed first and the application's command-line array second, so
    // each test may leave both filled and the next test starts with neither.
    void TearDown() override {
        Engine().DestroyComParameterArray(&Engine().m_ComParameterArray, 1);
        theApp.DestroyComParameters();
        EngineFixture::TearDown();
    }

    // -COMPAR: as the application builds it at start.
    static void CommandLine(const Parameters& parameters) {
        // A fresh array owned by theApp and freed by DestroyComParameters in TearDown; each test
        // calls this at most once, so no earlier array is lost.
        theApp.m_pComParameters = new ComParameterArray;
        for (const auto& [name, value] : parameters) {
            CString text(name.c_str());
            // Every command-line entry is made with kind 3, the kind Listed expects of each entry
            // of both arrays.
            theApp.m_pComParameters->Add(BroskCreateComParameter(text, value, 3));
        }
    }

    // The job's ECU knows every parameter the engine sets (the runtime refuses others).
    void StartEcuWithParameters() {
        // CP_REQREPCOUNT is 3 in the ECU while kBase sets 10, so a channel value of 10 read back
        // after an open shows the engine's parameter was applied.
        StartEcu(EcuDescription("MCM21T").Set("comParams", {{"CP_BAUDRATE", 500000}, {"CP_CS_SUG", 21},
                                                             {"CP_REQREPCOUNT", 3}}));
        theApp.m_nDriverType = 4;
    }

    // Keeps the array's order, so a test checks the order of setting as well as the values; an
    // entry of another kind records a failure but is still listed.
    static Parameters Listed(const ComParameterArray& array) {
        Parameters listed;
        for (void* entry : array) {
            const auto* parameter = static_cast<CComParameter*>(entry);
            EXPECT_EQ(parameter->m_nKind, 3);
            listed.emplace_back(parameter->m_sName.GetString(), parameter->m_nValue);
        }
        return listed;
    }
};

struct SetCase {
    const char* name;
    const wchar_t* ecu;
    Parameters commandLine;
    Parameters expected;
    // Expected init type after the first call: 0 when the variant has a set, 2 when it has none,
    // with or without command-line parameters.
    int initType;   // the caller gives 2
    std::vector<std::wstring> messages;
};

class ComParameterSetTest : public ComParameterFixture, public ::testing::WithParamInterface<SetCase> {};

// The set every listed variant gets; the other variants add one parameter after these three.
const Parameters kBase{{L"CP_BAUDRATE", 500000}, {L"CP_CS_SUG", 21}, {L"CP_REQREPCOUNT", 10}};

// Takes the list by value and appends without replacing: With(kBase, {{L"CP_CS_SUG", 30}}) holds
// CP_CS_SUG twice, 21 first and 30 last.
Parameters With(Parameters parameters, const Parameters& more) {
    parameters.insert(parameters.end(), more.begin(), more.end());
    return parameters;
}

TEST_P(ComParameterSetTest, TheVariantsSetThenTheCommandLine) {
    const SetCase& c = GetParam();
    theApp.m_sEcuName = c.ecu;
    theApp.m_nBaudrate = 500000;
    // Only cases with command-line parameters create the application's array; the others leave it
    // untouched.
    if (!c.commandLine.empty()) CommandLine(c.commandLine);
    int initType = 2;
    ComParameterArray& array = Engine().m_ComParameterArray;
    EXPECT_EQ(Engine().InitializeSgComParameterArray(&array, &initType), 1);
    EXPECT_EQ(Listed(array), c.expected);
    EXPECT_EQ(initType, c.initType);
    EXPECT_EQ(Messages(), c.messages);

    // A filled array is the run's: kept as it is, nothing logged, the init type left alone.
    ClearLog();
    // Set to 1, a value no case leaves after the first call, so any change by the second call
    // would show.
    initType = 1;
    EXPECT_EQ(Engine().InitializeSgComParameterArray(&array, &initType), 1);
    EXPECT_EQ(Listed(array), c.expected);
    EXPECT_EQ(initType, 1);
    EXPECT_TRUE(LogText().empty());
}

// "mcm21t" gets nothing and init type 2, so variant names match only in their exact letter case;
// TCM04B gets kBase with the two command-line pairs appended after it, five entries in all.
INSTANTIATE_TEST_SUITE_P(
    Variants, ComParameterSetTest,
    ::testing::Values(
        SetCase{"Base", L"MCM21T", {}, kBase, 0, {}},
        SetCase{"IPPC", L"IPPC01T", {}, With(kBase, {{L"CP_P2_TIMEOUT", 40}}), 0, {}},
        SetCase{"HVAC", L"HVAC201B", {}, With(kBase, {{L"CP_CAN_TRANSMIT", 2000}}), 0, {}},
        SetCase{"HVAC501BIsABaseVariant", L"HVAC501B", {}, kBase, 0, {}},
        SetCase{"OtherLetterCase", L"mcm21t", {}, {}, 2, {}},
        SetCase{"Unlisted", L"XYZ01T", {}, {}, 2, {}},
        SetCase{"CommandLineLast", L"TCM04B", {{L"CP_CS_SUG", 30}, {L"CP_P2_TIMEOUT", 50}},
                With(kBase, {{L"CP_CS_SUG", 30}, {L"CP_P2_TIMEOUT", 50}}), 0,
                {kComParameterFrame, L"COM-Parameter (CmdLine) wird übernommen: Name = 'CP_CS_SUG', Wert = '30'",
                 L"COM-Parameter (CmdLine) wird übernommen: Name = 'CP_P2_TIMEOUT', Wert = '50'", kComParameterFrame}},
        SetCase{"CommandLineOnly", L"XYZ01T", {{L"CP_BAUDRATE", 250000}}, {{L"CP_BAUDRATE", 250000}}, 2,
                {kComParameterFrame, L"COM-Parameter (CmdLine) wird übernommen: Name = 'CP_BAUDRATE', Wert = '250000'", kComParameterFrame}}),
    [](const ::testing::TestParamInfo<SetCase>& param) { return std::string(param.param.name); });

// Every ECU variant that gets the engine's parameters, with its set; the init type becomes 0.
struct VariantSet {
    const char* ecu;
    Parameters set;
};

// One entry per variant name, each with a copy of its full set; a name listed in no group is not
// tested here.
std::vector<VariantSet> VariantSets() {
    std::vector<VariantSet> sets;
    const auto add = [&](const Parameters& set, std::initializer_list<const char*> names) {
        for (const char* name : names) sets.push_back({name, set});
    };
    // These variants get kBase alone; HVAC501B is among them, while HVAC201B and HVAC301B get the
    // transmit parameter.
    add(kBase, {"ICUC01T", "MS01T",   "COM01T",  "COM02T",  "RKM01B",  "CDS01T",  "CLCS01B", "ASAM01T", "APS301T",
                "CTP01T",  "MHS01B",  "MHS02B",  "RDF02T",  "EHPS01B", "MPC01T",  "MPC02T",  "TCO01T",  "CLCR01B",
                "ATC01B",  "MCM02T",  "MCM21T",  "NGT21T",  "ACM02T",  "ACM21T",  "ACM301T", "HVAC501B", "RET01T",
                "TCM01T",  "TCM01B",  "TCM02B",  "TCM04B",  "TCM05T",  "EBS01B",  "ABS02T",  "EAPU02T", "EAPU03T",
                "DCM101B", "DCM201B", "DCM301B", "DCM401B", "DCM501B", "CPC301T", "CPC302T", "CPC04T",  "CPC501T",
                "EIS01T",  "EIS02T",  "ASA01T",  "MSF01T",  "SMUX101B", "BMS01B", "CGW01T",  "CGW04T",  "SRRR01T",
                "SRRL01T", "BMS02B",  "EDCU02B", "VCCU01B", "VCCS01B", "HTCU01B", "CCU01B",  "CCHU01B", "ENM01B",
                "API102B", "API202B", "API302B", "API402B", "DCL102B", "DCL202B", "SHB102B", "SHB202B", "BM0202B",
                "BM0302B", "BM0402B", "BM0502B", "BM0602B", "BM0702B", "BM0802B", "BM0902B", "BM1002B", "BM1102B",
                "BM1202B", "BM1302B", "BM1402B", "BM1502B", "TPM01T",  "TPM02T",  "EDCU01B"});
    add(With(kBase, {{L"CP_P2_TIMEOUT", 40}}), {"IPPC01T", "VRDU01T", "VRDU02T"});
    add(With(kBase, {{L"CP_CAN_TRANSMIT", 2000}}), {"HVAC301B", "HVAC201B"});
    return sets;
}

class VariantSetTest : public ComParameterFixture, public ::testing::WithParamInterface<VariantSet> {};

TEST_P(VariantSetTest, TheVariantGetsItsSet) {
    theApp.m_sEcuName = CString(win32::Utf8ToWide(GetParam().ecu).c_str());
    theApp.m_nBaudrate = 500000;
    int initType = 2;
    ComParameterArray& array = Engine().m_ComParameterArray;
    EXPECT_EQ(Engine().InitializeSgComParameterArray(&array, &initType), 1);
    EXPECT_EQ(Listed(array), GetParam().set);
    // A listed variant always moves the init type from 2 to 0.
    EXPECT_EQ(initType, 0);
}

// Every variant in the normal build; under the sanitizers every fourth.
INSTANTIATE_TEST_SUITE_P(EveryVariant, VariantSetTest,
                         ::testing::ValuesIn(EveryNth(VariantSets(), SanitizerSample(4, 4))),
                         [](const ::testing::TestParamInfo<VariantSet>& param) { return std::string(param.param.ecu); });

class ChannelOpenTest : public ComParameterFixture {
protected:
    // Reads the value that the library holds for the parameter on channel 1 of the session.
    static int ChannelValue(const wchar_t* name) {
        return BroskGetComParameter(Session(), CString(name), 1, Log());
    }
};

// Under the sanitizer build a command-line parameter freed by the destroy is a use after free.
TEST_F(ChannelOpenTest, AfterADestroyTheNextOpenBuildsTheArrayAgainWithTheCommandLineIntact) {
    StartEcuWithParameters();
    CommandLine({{L"CP_CS_SUG", 30}});
    theApp.m_nBaudrate = 500000;
    ComParameterArray& array = Engine().m_ComParameterArray;
    // Two rounds: the second open must rebuild the array from the command-line entries the first
    // destroy left in place.
    for (int open = 0; open < 2; ++open) {
        // The channel is closed before each open, so each open starts from a closed channel.
        ASSERT_EQ(BroskCloseCh(Session(), 1, Log()), 1);
        int initType = 1;
        ASSERT_EQ(Engine().OpenSgChannel(&array, &initType, 1), 1) << BroskGetErrorText(Session());
        EXPECT_EQ(Listed(array), With(kBase, {{L"CP_CS_SUG", 30}}));
        // The channel holds 30 although the array lists 21 before it, so the later entry for the
        // same name is the one that takes effect.
        EXPECT_EQ(ChannelValue(L"CP_CS_SUG"), 30);
        EXPECT_EQ(ChannelValue(L"CP_REQREPCOUNT"), 10);
        EXPECT_EQ(Engine().DestroyComParameterArray(&array, 1), 1);
        EXPECT_TRUE(array.IsEmpty());
    }
    // After two destroys the application's array still holds its one entry, unchanged.
    EXPECT_EQ(Listed(*theApp.m_pComParameters), (Parameters{{L"CP_CS_SUG", 30}}));
}

TEST_F(ChannelOpenTest, AFailedOpenDestroysTheArray) {
    StartEcuWithParameters();
    ASSERT_EQ(BroskCloseCh(Session(), 1, Log()), 1);
    theApp.m_nPin = 3;   // no resource of the ECU
    int initType = 0;
    // The open fails with 0 and leaves the engine's array empty, so nothing of the failed open is
    // kept.
    EXPECT_EQ(Engine().OpenSgChannel(&Engine().m_ComParameterArray, &initType, 1), 0);
    EXPECT_TRUE(Engine().m_ComParameterArray.IsEmpty());
}

struct SingleSetCase {
    const char* name;
    dorvex::sim::FaultKind fault;
    // Whether a fault is injected at all; the plain case injects none and leaves fault as Nothing.
    bool injected;
    int result;
    std::vector<std::wstring> messages;
};

class SingleComParameterTest : public ComParameterFixture, public ::testing::WithParamInterface<SingleSetCase> {};

TEST_P(SingleComParameterTest, SetsOneParameterOnTheOpenChannel) {
    const SingleSetCase& c = GetParam();
    StartEcuWithParameters();
    if (c.injected) InjectFault("CCSetComParameter", c.fault);
    // Sets CP_CS_SUG to 7 with kind 3 on channel 1 of the open session.
    EXPECT_EQ(Engine().SetComParameter(Session(), 1, Log(), L"CP_CS_SUG", 7, 3), c.result);
    // Only a successful set is read back from the channel; after a failure the value is not
    // checked.
    if (c.result == 1) {
        EXPECT_EQ(BroskGetComParameter(Session(), CString(L"CP_CS_SUG"), 1, Log()), 7);
    }
    std::vector<std::wstring> own;
    // Keeps only the lines naming the parameter or a fatal error, so lines logged while the ECU
    // starts do not count.
    for (const auto& message : Messages()) {
        if (message.find(L"CP_CS_SUG") != std::wstring::npos || message.find(L"Fatal") != std::wstring::npos) {
            own.push_back(message);
        }
    }
    EXPECT_EQ(own, c.messages);
}

// A refusal logs two lines, the library's first and then the engine's; a fatal fault does not
// escape this call: it returns 0 and logs only its fatal line.
INSTANTIATE_TEST_SUITE_P(
    Endings, SingleComParameterTest,
    ::testing::Values(
        SingleSetCase{"Set", dorvex::sim::FaultKind::Nothing, false, 1, {}},
        SingleSetCase{"Refused", dorvex::sim::FaultKind::ChannelError, true, 0,
                      {L"Der Kommunikationsparameter 'CP_CS_SUG' konnte nicht gesetzt werden.",   // the library's
                       L"Der Comparameter 'CP_CS_SUG' konnte nicht gesetzt werden."}},
        SingleSetCase{"RuntimeFatal", dorvex::sim::FaultKind::Fatal, true, 0,
                      {L"Fatal-Error in 'CDCFlashData::SetComParameter()'."}}),
    [](const ::testing::TestParamInfo<SingleSetCase>& param) { return std::string(param.param.name); });

}  // namespace
