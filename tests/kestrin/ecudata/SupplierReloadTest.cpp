// The reload of the supplier's configuration, variant by variant, against a simulated ECU whose
// security level 5 opens only for its own access value and whose reload routine writes the
// supplier coding back into its coding domains Engine (010A) and Import (010B).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DiagserviceParam.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/NumericOption.h"

namespace {

using nlohmann::json;

// The coding the supplier delivered, which the reload routine writes back: the Engine domain
// (010A) holds GVC and the baud-rate mode, the Import domain (010B) the GVC data import, each
// switched the other way than the reload sets it. It is also the domains' default coding in
// the description, which the runtime starts from when it does not read the ECU's coding.
constexpr const char* kEngineSupplierCoding = "0A 0A 0C 0D";
constexpr const char* kImportSupplierCoding = "0E 0F";

// The test ECU under the variant's name: the access jobs of the reload's variants, a reload
// routine behind level 5, a coding with the fragments the reload sets, and the parameters of
// the engine's channel set.
EcuDescription ReloadEcu(const std::string& variant) {
    // Starts from the MCM21T model but renames it, since the reload's requests and waits differ
    // only by this variant name across the cases.
    EcuDescription ecu("MCM21T");
    ecu.Set("name", variant);
    // CP_CS_SUG 21 is the value the reopen tests read back with BroskGetComParameter to show the
    // channel is open.
    ecu.Set("comParams", {{"CP_BAUDRATE", 500000}, {"CP_CS_SUG", 21}, {"CP_REQREPCOUNT", 10}});
    json& services = ecu.Ecu()["services"];
    // This job's request is completed at run time from its uword preparation: with 27315 in the
    // ini it goes out as 27 05 6A B3, with 27316 as 27 05 6A B4, the value's high byte first.
    services.push_back({{"name", "DJ_SecurityAccess_level_AS"}, {"request", "27 05"},
                        {"preparations", json::array({{{"type", "uword"}, {"value", 0}}})}});
    services.push_back({{"name", "DJ_SecurityAccess_Level_AS"}, {"request", "27 05 14 2A"}});    // 5162
    services.push_back({{"name", "DJ_SecurityAccess_Config_AS"}, {"request", "27 05 CE C9"}});   // 52937
    services.push_back({{"name", "FN_Unlock"}, {"request", "27 05 6A B3"}});                    // 27315
    services.push_back({{"name", "WVC_Engine"}, {"request", "2E 01 0A"}});
    services.push_back({{"name", "WVC_Import"}, {"request", "2E 01 0B"}});
    json& uds = ecu.Ecu()["uds"];
    // Only level 5 exists and it opens for 27315 alone; cases that unlock with another job's value
    // change accessValue.
    uds["security"] = json::array({{{"level", 5}, {"accessValue", 27315}, {"session", 3}}});
    // Both identifiers start zeroed, so anything read after the reload comes from the routine or a
    // later write.
    uds["dids"].push_back({{"id", "010A"}, {"data", "00 00 00 00"}, {"writable", true}, {"length", 4},
                           {"session", 3}, {"securityLevel", 5}});
    uds["dids"].push_back({{"id", "010B"}, {"data", "00 00"}, {"writable", true}, {"length", 2},
                           {"session", 3}, {"securityLevel", 5}});
    // The routine is requested as 31 01 02 23 (kReload) and, behind session 3 and level 5, writes
    // the supplier codings into 010A and 010B.
    uds["routines"] = json::array({{{"id", "0223"}, {"effect", "supplier"}, {"session", 3}, {"securityLevel", 5},
                                    {"supplier", {{"010A", kEngineSupplierCoding}, {"010B", kImportSupplierCoding}}}}});
    // Each fragment is one bit of its byte and its value picks the choice by index, so setting bit
    // 0 of byte 1 of Engine turns 0A 0A 0C 0D into 0A 0B 0C 0D, which ABS02T logs as 'Auto Sense
    // Always ON'.
    ecu.Ecu()["coding"] = {
        {"domains", json::array({{{"name", "Engine"}, {"length", 4}, {"writeService", "WVC_Engine"},
                                  {"default", kEngineSupplierCoding}},
                                 {{"name", "Import"}, {"length", 2}, {"writeService", "WVC_Import"},
                                  {"default", kImportSupplierCoding}}})},
        {"fragments",
         json::array({{{"name", "Usage of GVC"}, {"domain", "Engine"}, {"byte", 0}, {"bits", 1}, {"type", "choice"},
                       {"choices", {"activated", "deactivated"}}},
                      {{"name", "Baudrate autosense function mode"}, {"domain", "Engine"}, {"byte", 1}, {"bits", 1},
                       {"type", "choice"}, {"choices", {"Auto Sense Always OFF", "Auto Sense Always ON"}}},
                      {{"name", "QZT Specific Automatic GVC Data Import"}, {"domain", "Import"}, {"byte", 0},
                       {"bits", 1}, {"type", "choice"}, {"choices", {"enabled", "disabled"}}}})}};
    return ecu;
}

// One reload run: requests and waits are the exact sequences recorded, while rows and absent are
// checked against the log.
struct ReloadCase {
    const char* name;
    std::string variant;
    std::function<void(EcuDescription&)> adapt;   // null: the ECU as ReloadEcu makes it
    const char* accessValue;                      // [SecurityAccess] CPC301T_Reload; null: none
    int result;
    std::vector<std::string> requests;
    std::vector<DWORD> waits;
    std::vector<std::wstring> rows;               // lines the log holds, in this order
    std::vector<std::wstring> absent;             // lines it must not hold
};

// kSession goes out first in every case; kReload and kReset follow only once the access has
// succeeded.
const std::string kSession = "10 03";
const std::string kReload = "31 01 02 23";
const std::string kReset = "11 01";

class SupplierReloadTest : public EngineFixture, public ::testing::WithParamInterface<ReloadCase> {
protected:
    // Frees the properties that Start loaded from the ini before the base fixture tears down.
    void TearDown() override {
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
    }

    // The ini holds only the [SecurityAccess] section, so the reload finds CPC301T_Reload there or
    // nowhere; Load must return 1 for the case to run.
    void Start(const ReloadCase& c) {
        std::string ini = "[SecurityAccess]\r\n";
        if (c.accessValue) ini += std::string("CPC301T_Reload=") + c.accessValue + "\r\n";
        m_dir.write("Kestrin.ini", ini);
        ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
        EcuDescription ecu = ReloadEcu(c.variant);
        if (c.adapt) c.adapt(ecu);
        StartEcu(ecu);
        theApp.m_nDriverType = 4;
        // This pre-service is the access the variants without their own job use: TPM01T and the
        // others send its 27 05 6A B3.
        theApp.m_sPreService = L"FN_Unlock";
    }

    // Each line of the log that the case names, in the case's order.
    void ExpectInOrder(const std::vector<std::wstring>& rows) {
        const auto messages = Messages();
        auto at = messages.begin();
        for (const auto& row : rows) {
            // The search restarts at the last match, not after it, so the order is enforced and
            // lines in between are allowed, but a row named twice can match the same log line.
            at = std::find(at, messages.end(), row);
            ASSERT_NE(at, messages.end()) << "missing or out of order: " << win32::WideToUtf8(row);
        }
    }
};

TEST_P(SupplierReloadTest, RunsTheVariantsSequence) {
    const ReloadCase& c = GetParam();
    Start(c);
    // Only the session and 1 are passed; the ini, driver type and pre-service come from theApp as
    // Start set them.
    EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), c.result);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(m_waits.Waits(), c.waits);
    ExpectInOrder(c.rows);
    const auto messages = Messages();
    // absent guards against steps that must not run, such as the reopen for variants that stay
    // open.
    for (const auto& line : c.absent) {
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 0) << win32::WideToUtf8(line);
    }
}

const std::wstring kAccessFailed = L"Der Security Access konnte nicht durchgeführt werden.";
// Texts without arguments show by their ids.
const std::wstring kReopening = L"[Text 64443]";
const std::wstring kResetting = L"[Text 66364]";

// Traced: CPC301T waits 3000 after the routine and 1000 after the reset and is reopened; CPC302T
// waits only 3000 and is not; a routine answered pending twice adds two waits of 1000 before
// those; a refused routine, a failed access or a failed fragment stops before the reset and
// returns 0.
INSTANTIATE_TEST_SUITE_P(
    Variants, SupplierReloadTest,
    ::testing::Values(
        ReloadCase{"CPC301TUnlocksWithItsReloadValueAndIsOpenedAgain", "CPC301T", nullptr, "27315", 1,
                   {kSession, "27 05 6A B3", kReload, kReset}, {3000, 1000},
                   {L"Reload Supplier Configuration.", kResetting, kReopening, L"Verbindung zu CPC301T"},
                   {}},
        ReloadCase{"CPC301TWithAnotherValueStaysLocked", "CPC301T", nullptr, "27316", 0,
                   {kSession, "27 05 6A B4"}, {}, {kAccessFailed}, {L"Reload Supplier Configuration."}},
        ReloadCase{"CPC301TWithoutItsValueRunsNoAccess", "CPC301T", nullptr, nullptr, 0, {kSession}, {},
                   {L"Der Zugriffswert 'CPC301T_Reload' fehlt in der Sektion [SecurityAccess] der Programm-Ini.",
                    kAccessFailed},
                   {}},
        ReloadCase{"CPC302TJobCarriesItsOwnValue", "CPC302T",
                   [](EcuDescription& ecu) { ecu.Ecu()["uds"]["security"][0]["accessValue"] = 5162; }, nullptr, 1,
                   {kSession, "27 05 14 2A", kReload, kReset}, {3000}, {kResetting}, {kReopening}},
        ReloadCase{"AnotherVariantRunsThePreServiceAndStaysOpen", "TPM01T", nullptr, nullptr, 1,
                   {kSession, "27 05 6A B3", kReload, kReset}, {3000, 2000}, {}, {kReopening}},
        ReloadCase{"AReloadAnsweredPendingFirst", "TPM01T",
                   [](EcuDescription& ecu) { ecu.Ecu()["uds"]["routines"][0]["pending"] = 2; }, nullptr, 1,
                   {kSession, "27 05 6A B3", kReload, kReset}, {1000, 1000, 3000, 2000}, {kResetting}, {}},
        ReloadCase{"ARefusedReloadEndsBeforeTheReset", "TPM01T",
                   [](EcuDescription& ecu) { ecu.Refuse("31 01 02 23", 0x22); }, nullptr, 0,
                   {kSession, "27 05 6A B3", kReload}, {},
                   {L"Reload Supplier Configuration konnte nicht durchgeführt werden."}, {}},
        ReloadCase{"RKM01BWaitsAfterRoutineAndResetAndIsNotReopened", "RKM01B", nullptr, nullptr, 1,
                   {kSession, "27 05 6A B3", kReload, kReset}, {3000, 3000}, {}, {kReopening}},
        ReloadCase{"ABS02TSetsBothFragments", "ABS02T", nullptr, nullptr, 1,
                   {kSession, "27 05 6A B3", kReload, "2E 01 0A 0A 0B 0C 0D", "2E 01 0B 0F 0F", kReset},
                   {3000, 1000},
                   {L"Das Fragment 'Baudrate autosense function mode' wird auf 'Auto Sense Always ON' gesetzt.",
                    L"Das Fragment 'QZT Specific Automatic GVC Data Import' wird auf 'disabled' gesetzt.",
                    kReopening},
                   {}},
        ReloadCase{"MSF01TSwitchesGvcOff", "MSF01T", nullptr, nullptr, 1,
                   {kSession, "27 05 6A B3", kReload, "2E 01 0A 0B 0A 0C 0D", kReset}, {3000, 1000},
                   {L"GVC wird abgeschaltet.", kReopening}, {}},
        ReloadCase{"ABS02TLeavesTheSecondFragmentAfterAFailedFirst", "ABS02T",
                   [](EcuDescription& ecu) { ecu.Ecu()["coding"]["fragments"].erase(1); }, nullptr, 0,
                   {kSession, "27 05 6A B3", kReload}, {},
                   {L"Das Fragment 'Baudrate autosense function mode' konnte nicht auf 'Auto Sense Always ON' "
                    L"gesetzt werden."},
                   {L"Das Fragment 'QZT Specific Automatic GVC Data Import' wird auf 'disabled' gesetzt.",
                    kResetting}}),
    [](const ::testing::TestParamInfo<ReloadCase>& param) { return std::string(param.param.name); });

// Reads both coding identifiers back after a reload: TPM01T keeps the supplier coding as written,
// ABS02T has bit 0 set in byte 1 of Engine and byte 0 of Import, MSF01T in byte 0 of Engine.
TEST_F(SupplierReloadTest, TheEcuKeepsItsSupplierCodingWithTheFragmentsSet) {
    struct CodingCase {
        const char* variant;
        std::vector<BYTE> engine;   // 010A after the reload
        std::vector<BYTE> import;   // 010B
    };
    for (const CodingCase& c : {CodingCase{"TPM01T", {0x0A, 0x0A, 0x0C, 0x0D}, {0x0E, 0x0F}},
                                CodingCase{"ABS02T", {0x0A, 0x0B, 0x0C, 0x0D}, {0x0F, 0x0F}},
                                CodingCase{"MSF01T", {0x0B, 0x0A, 0x0C, 0x0D}, {0x0E, 0x0F}}}) {
        SCOPED_TRACE(c.variant);
        // Start reads only the variant, adapt and accessValue; both are null here, so the ini has
        // no reload value and the ECU is left as ReloadEcu makes it.
        Start(ReloadCase{"", c.variant, nullptr, nullptr, 1, {}, {}, {}, {}});
        ASSERT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 1);
        const EngineMethod method(Engine(), L"SupplierReloadTest", L"Read()");
        const auto read = [&](BYTE identifier, std::size_t length) {
            std::vector<BYTE> coding;
            // A read 22 01 id is answered with 62 01 id and the data, so the expected length is
            // the data's plus three, and the data starts at offset 3.
            EXPECT_EQ(Engine().UDSRequest(method, Session(), 1, {{0x22, 0x01, identifier}, static_cast<int>(length) + 3},
                                          [&](std::span<const BYTE> answer, int) {
                                              coding.assign(answer.begin() + 3, answer.begin() + 3 + length);
                                          }),
                      1);
            return coding;
        };
        EXPECT_EQ(read(0x0A, 4), c.engine);
        EXPECT_EQ(read(0x0B, 2), c.import);
        // Same order as TearDown: properties first, then the base fixture, and a fresh SetUp for
        // the next variant.
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
        EngineFixture::SetUp();
    }
}

// A failing close ends the reload with 0 and names the ECU both in the log and in the status; just
// one wait, the 3000, is recorded.
TEST_F(SupplierReloadTest, AChannelThatDoesNotCloseForTheReopenEndsTheReloadNamingTheEcu) {
    Start(ReloadCase{"", "CPC301T", nullptr, "27315", 0, {}, {}, {}, {}});
    InjectFault("CMCloseChannel", dorvex::sim::FaultKind::GlobalError);
    EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 0);
    EXPECT_EQ(Messages().back(), L"Verbindung zu CPC301T nicht beendet");
    ASSERT_FALSE(m_status.Texts().empty());
    EXPECT_EQ(m_status.Texts().back().text, L"Verbindung zu CPC301T nicht beendet");
    EXPECT_EQ(m_waits.Waits(), std::vector<DWORD>{3000}) << "no wait for the open";
}

// The waits after the reload routine and after the reset, by variant (none of these is
// opened again).
struct WaitCase {
    const char* variant;
    std::vector<DWORD> waits;
};

// The first wait follows the routine and the second the reset; SAM01B records only one, and the
// requests are the same four for every variant.
TEST_F(SupplierReloadTest, EachVariantWaitsItsTimesAfterTheRoutineAndAfterTheReset) {
    const WaitCase cases[] = {
        {"TCM05T", {1000, 3000}},   {"DCM101B", {1000, 3000}}, {"DCM201B", {1000, 3000}}, {"DCM301B", {1000, 3000}},
        {"DCM401B", {1000, 3000}},  {"DCM501B", {1000, 3000}}, {"RKM01B", {3000, 3000}},  {"VRDU01T", {3000, 9000}},
        {"VRDU02T", {3000, 9000}},  {"ATS01T", {3000, 11000}}, {"CGW01T", {3000, 2000}},  {"CGW04T", {3000, 2000}},
        {"ICUC01T", {3000, 2000}},  {"EDCU01B", {3000, 2000}}, {"TPM01T", {3000, 2000}},  {"ATC01B", {3000, 10000}},
        {"API102B", {3000, 8000}},  {"API202B", {3000, 8000}}, {"API302B", {3000, 8000}}, {"API402B", {3000, 8000}},
        {"DCL102B", {3000, 8000}},  {"DCL202B", {3000, 8000}}, {"SAM01B", {3000}},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.variant);
        Start(ReloadCase{"", c.variant, nullptr, nullptr, 1, {}, {}, {}, {}});
        EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 1);
        EXPECT_EQ(m_waits.Waits(), c.waits);
        EXPECT_EQ(Requests(), (std::vector<std::string>{kSession, "27 05 6A B3", kReload, kReset}));
        // TearDown here is the override, so the loaded properties are freed between variants too.
        TearDown();
        SetUp();
    }
}

TEST_F(SupplierReloadTest, AnEmptyPreServiceTextIsAJobThatFails) {
    Start(ReloadCase{"", "TPM01T", nullptr, nullptr, 0, {}, {}, {}, {}});
    theApp.m_sPreService = L"";
    EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 0);
    EXPECT_EQ(Requests(), std::vector<std::string>{kSession});
    EXPECT_EQ(Messages().back(), kAccessFailed);
    ASSERT_FALSE(m_status.Texts().empty());
    EXPECT_EQ(m_status.Texts().back().text, kAccessFailed);
}

// One reopen failure: every open reports error, and the counts are what the reload makes of it.
struct ReopenCase {
    const char* name;
    std::uint16_t error;
    int opens;     // CMInitChannel calls of the reopen
    int retries;   // rows 34166
};

class SupplierReopenTest : public SupplierReloadTest {};

// With 2142 or 1025 on every open the reload tries 31 opens and logs 30 repeats; with 2010 it
// opens once and does not retry; either way it ends with 0 and 'Keine Verbindung zu CPC501T'.
TEST_F(SupplierReopenTest, CPC501TOpensAgainOnlyAfterTheErrorsOfARebootingEcu) {
    for (const ReopenCase& c : {ReopenCase{"2142", 2142, 31, 30}, ReopenCase{"1025", 1025, 31, 30},
                                ReopenCase{"2010", 2010, 1, 0}}) {
        SCOPED_TRACE(c.name);
        // CPC501T unlocks with the Config job's value, so the ECU's access value is moved to 52937
        // to let it open.
        Start(ReloadCase{"", "CPC501T",
                         [](EcuDescription& ecu) { ecu.Ecu()["uds"]["security"][0]["accessValue"] = 52937; },
                         nullptr, 0, {}, {}, {}, {}});
        dorvex::sim::Fault fault;
        fault.function = "CMInitChannel";
        // everyCall makes each open fail; the next test leaves it unset and sees two opens, the
        // second succeeding.
        fault.everyCall = true;
        fault.kind = dorvex::sim::FaultKind::ChannelError;
        fault.number = c.error;
        fault.text = "no answer";
        // A -COMPAR: parameter: each build of the channel's array logs it.
        theApp.m_pComParameters = new ComParameterArray;
        CString baudRate(L"CP_BAUDRATE");
        theApp.m_pComParameters->Add(BroskCreateComParameter(baudRate, 500000, 3));
        // CallCount is cumulative across iterations, so the opens are counted as a difference.
        const unsigned before = dorvex::sim::CallCount("CMInitChannel");
        dorvex::sim::InjectFault(fault);
        EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 0);
        EXPECT_EQ(static_cast<int>(dorvex::sim::CallCount("CMInitChannel") - before), c.opens);
        const auto messages = Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), std::wstring(L"Service wird wiederholt.")), c.retries);
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             std::wstring(L"COM-Parameter (CmdLine) wird übernommen: Name = 'CP_BAUDRATE', Wert = '500000'")),
                  1)
            << "the array is built once for all opens";
        EXPECT_EQ(messages.back(), L"Keine Verbindung zu CPC501T");
        // After the last failed open the engine's array is empty; a successful reopen keeps it, as
        // the next test checks.
        EXPECT_TRUE(Engine().m_ComParameterArray.IsEmpty());
        theApp.DestroyComParameters();
        // The everyCall fault has to be removed before the next iteration, or it would hit that
        // iteration's opens too.
        dorvex::sim::ClearFaults();
        EngineFixture::TearDown();
        EngineFixture::SetUp();
    }
}

// CPC501T whose ECU is still rebooting at the first open: opened at the second, on the array
// built once.
TEST_F(SupplierReopenTest, CPC501TOpensAtTheRetryAfterARebootingEcu) {
    Start(ReloadCase{"", "CPC501T",
                     [](EcuDescription& ecu) { ecu.Ecu()["uds"]["security"][0]["accessValue"] = 52937; }, nullptr, 1,
                     {}, {}, {}, {}});
    dorvex::sim::Fault fault;
    fault.function = "CMInitChannel";
    fault.kind = dorvex::sim::FaultKind::ChannelError;
    fault.number = 2142;
    fault.text = "no answer";
    const unsigned before = dorvex::sim::CallCount("CMInitChannel");
    dorvex::sim::InjectFault(fault);
    EXPECT_EQ(Engine().ReloadOriginalSupplierConfiguration(Session(), 1), 1);
    EXPECT_EQ(dorvex::sim::CallCount("CMInitChannel") - before, 2u);
    // Three waits on this path, where the first open fails and the second succeeds.
    EXPECT_EQ(m_waits.Waits(), (std::vector<DWORD>{3000, 1000, 1000}));
    const auto messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::wstring(L"Service wird wiederholt.")), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::wstring(L"Keine Verbindung zu CPC501T")), 1);
    EXPECT_FALSE(Engine().m_ComParameterArray.IsEmpty());
    EXPECT_EQ(BroskGetComParameter(Session(), CString(L"CP_CS_SUG"), 1, Log()), 21) << "the channel is open";
}

// The reload is given the session to work on; the reopen opens the channel of that session,
// even when the application's session is another one by then.
TEST_F(SupplierReopenTest, TheChannelIsOpenedAgainOnTheSessionTheReloadWasGiven) {
    Start(ReloadCase{"", "CPC501T",
                     [](EcuDescription& ecu) { ecu.Ecu()["uds"]["security"][0]["accessValue"] = 52937; }, nullptr, 1,
                     {}, {}, {}, {}});
    CSgCom25* const given = Session();
    CSgCom25* const other = NewSession();
    ASSERT_NE(other, nullptr);
    // The hook fires on the 'Verbindung zu ' status text, just before the open, and moves theApp
    // to the other session; the reload must still open the given one.
    m_status.OnText([&](const std::wstring& text) {
        if (text.starts_with(L"Verbindung zu ")) theApp.m_pSession = other;   // the open comes next
    });
    const int result = Engine().ReloadOriginalSupplierConfiguration(given, 1);
    // theApp is pointed back before the other session is destroyed, so it never refers to a
    // destroyed session.
    theApp.m_pSession = given;
    m_status.OnText({});
    BroskDestroySgCom(other);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(BroskGetComParameter(given, CString(L"CP_CS_SUG"), 1, Log()), 21) << "the given session's channel is open";
    // One open channel in all: the other session got none.
    EXPECT_EQ(dorvex::sim::OpenChannelCount(), 1u);
}

// One conversion: type and text go in, and recordType and value are what the record holds
// afterwards.
struct NumericCase {
    int type;
    const wchar_t* text;
    int recordType;   // after the call
    WORD value;
};

// A uword text is read as its leading digits and stored in 16 bits: 12ab gives 12, x gives 0,
// 65537 wraps to 1; any other type returns 1 but leaves data and type untouched.
TEST(SetNumericOptionTest, OnlyAUwordParameterBecomesASixteenBitValue) {
    for (const NumericCase& c : {NumericCase{DSP_TYPE_UWORD, L"27315", DSP_TYPE_UWORD, 27315},
                                 NumericCase{DSP_TYPE_UWORD, L"12ab", DSP_TYPE_UWORD, 12},
                                 NumericCase{DSP_TYPE_UWORD, L"x", DSP_TYPE_UWORD, 0},
                                 NumericCase{DSP_TYPE_UWORD, L"65537", DSP_TYPE_UWORD, 1},
                                 NumericCase{DSP_TYPE_ULONG, L"27315", DSP_TYPE_DUMP, 0xEEEE}}) {
        SCOPED_TRACE(win32::WideToUtf8(c.text));
        unsigned char data[8];
        // 0xEE marks bytes never written, so both the untouched ULONG case and byte 2 can be
        // checked.
        std::memset(data, 0xEE, sizeof data);
        DiagData record;
        record.data = data;
        record.length = 5;
        record.type = DSP_TYPE_DUMP;
        DiagserviceParam parameter;
        parameter.m_nType = c.type;
        parameter.m_strValue = c.text;
        EXPECT_EQ(SetNumericOption(&record, &parameter), 1);
        WORD stored = 0;
        // memcpy reads the two bytes in host order, the same order a WORD store writes them.
        std::memcpy(&stored, data, sizeof stored);
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(record.type, c.recordType);
        EXPECT_EQ(record.length, 5);
        EXPECT_EQ(data[2], 0xEE);
    }
}

}  // namespace
