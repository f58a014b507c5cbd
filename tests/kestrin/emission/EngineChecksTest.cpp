// The engine identification of an MCM against the simulated engine ECU of tests/support/ecus:
// the checks of the identification step, the engine number read and written back, the MCM
// reads, and the runtime's fatal error on its way out of the nested methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EcuDescription.h"
#include "EngineFixture.h"
#include "common/DorvexFatalError.h"
#include "kestrin/emission/EngineIdentData.h"
#include "seedkey/SeedKey.h"
#include "win32/CodePage.h"

namespace {

// The job whose diagnostic service the ZKB check creates; JobRan looks for this name in the
// simulator's trace to tell whether the ZKB table was asked for.
const char* const kZkbJob = "DT_STO_Read_look_up_table_1_sys_look_up_table1_1m";

}  // namespace

// Fixture for running the engine's identification methods against one simulated ECU per case; the
// cases loop inside one test, so each case calls Start and ends with TearDown and SetUp.
class EngineChecksTest : public EngineFixture {
protected:
    // The ECU of the description in a run that starts as the parametrization run starts:
    // identification records empty, the engine's flags cleared.
    void Start(const EcuDescription& ecu) {
        // StartEcu comes first so the resets below act on the engine of the session just started;
        // the flags and records are then cleared, so each case's expectations on them come only
        // from the method under test.
        StartEcu(ecu);
        Engine().m_strProtocol = L"UDS";
        Engine().m_bEuroVI = Engine().m_bEngineZKB = 0;
        Engine().m_UDSIdentData.Clear();
        Engine().ClearEngineIdentData(&theApp.m_EngineIdent);
        theApp.m_IdBlock.Reset();
    }

    // The lines of the identification step's own methods ("CDCFlashData"), as
    // "Method():text"; the step runs at debug level 4 so that they can be told apart.
    std::vector<std::wstring> StepLines() const {
        // At debug level 4 a log line starts with the time, then class and method.
        // "140709:CDCFlashData::LogFuelmapStatus():Fuelmap-Status ..." is kept as
        // "LogFuelmapStatus():Fuelmap-Status ...", and lines of other classes such as CCommonData
        // are dropped.
        const std::wstring prefix = L"140709:CDCFlashData::";
        std::vector<std::wstring> lines;
        for (const std::wstring& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }

    // The "Fatal-Error" lines of the engine's methods, in their order.
    std::vector<std::wstring> FatalLines() const {
        // Other messages and other classes are left out, so an expected list names only the chain
        // of methods the error passed through.
        std::vector<std::wstring> lines;
        for (const std::wstring& message : Messages()) {
            if (message.rfind(L"Fatal-Error in 'CCommonData::", 0) == 0 ||
                message.rfind(L"Fatal-Error in 'CDCFlashData::", 0) == 0) {
                lines.push_back(message);
            }
        }
        return lines;
    }

    // Substring match on the arguments of each DMCreateDiagServiceIO call in the simulator's
    // trace; true at the first match, false when no job of that name was created in the run.
    static bool JobRan(const char* job) {
        for (const auto& entry : dorvex::sim::Trace()) {
            if (entry.function == "DMCreateDiagServiceIO" && entry.arguments.find(job) != std::string::npos) return true;
        }
        return false;
    }

    static EngineIdentEntry& EngineNumber() { return theApp.m_EngineIdent[ENGINE_IDENT_MIN]; }
};

TEST_F(EngineChecksTest, TheStepChecksFuelMapEuroVIAndZkbOfAnEngineEcu) {
    const std::wstring fuelmapRead = L"ReadIdBlock_UDS():Der Fuelmap-Status wird gelesen.";
    const std::wstring fuelmapLocked = L"LogFuelmapStatus():Fuelmap-Status                       :  ECU is in EURO LOCKED state";
    const std::wstring fuelmapFailed = L"ReadIdBlock_UDS():Der Fuelmap-Status konnte nicht gelesen werden.";
    const std::wstring euroCheck = L"ReadIdBlock_UDS():Prüfung auf EURO_VI.";
    const std::wstring euroYes = L"LogStatus_EURO_VI_MCM_ACM():Status EURO_VI                       : Ja";
    const std::wstring euroNo = L"LogStatus_EURO_VI_MCM_ACM():Status EURO_VI                       : Nein";
    const std::wstring zkbCheck = L"ReadIdBlock_UDS():Prüfung auf ZKB.";
    const std::wstring zkbYes = L"LogStatus_ZKB_MCM_ACM():Status ZKB                           : Ja";
    const std::wstring zkbNo = L"LogStatus_ZKB_MCM_ACM():Status ZKB                           : Nein";
    const std::wstring engineRead = L"ReadIdBlock_UDS():Die Engine-Identifikations-Daten werden gelesen....";
    const std::wstring engineNumber = L"LogEngineIdentData():Motornummer                          : 47193012345678";

    struct Case {
        const char* name;
        std::function<void(EcuDescription&)> change;
        int epa10;
        int result;
        int euroVI;
        int zkb;
        std::vector<std::wstring> lines;
    };
    // With EPA10 off the step reads fuel map, EURO VI and ZKB; EPA10 on adds the engine number and
    // its log line. A three-byte EURO VI answer or a refusal leaves both flags at 0 and skips the
    // ZKB check, a ZKB answer of 05 leaves only the ZKB flag at 0, and a refused engine number is
    // the one change that makes the step return 0. An ECU named CPC302T logs none of the step's
    // lines and still returns 1.
    const Case cases[] = {
        {"EuroVIWithSixBytesAndZkb6", {}, 0, 1, 1, 1,
         {fuelmapRead, fuelmapLocked, euroCheck, euroYes, zkbCheck, zkbYes}},
        {"FuelMapJobFails", [](EcuDescription& e) { e.Refuse("22 01 30", 0x22); }, 0, 1, 1, 1,
         {fuelmapRead, fuelmapFailed, euroCheck, euroYes, zkbCheck, zkbYes}},
        {"FuelMapOfTheWrongType",
         [](EcuDescription& e) { e.Ecu()["services"][1]["presentations"][0]["type"] = "dump"; }, 0, 1, 1, 1,
         {fuelmapRead, L"ReadFuelmapStatusMCM():Der Response-Daten-Type ist nicht bedatet.", fuelmapFailed, euroCheck,
          euroYes, zkbCheck, zkbYes}},
        {"EuroVIWithThreeBytes", [](EcuDescription& e) { e.Answer("22 F8 10", "62 F8 10"); }, 0, 1, 0, 0,
         {fuelmapRead, fuelmapLocked, euroCheck,
          L"CheckForEURO_VI_MCM_ACM():Länge der Antwort enthält 3 Byte, muß aber 4 Byte haben.", euroNo}},
        {"EuroVIRefused", [](EcuDescription& e) { e.Refuse("22 F8 10", 0x31); }, 0, 1, 0, 0,
         {fuelmapRead, fuelmapLocked, euroCheck, euroNo}},
        {"Zkb5", [](EcuDescription& e) { e.Answer("22 01 40", "62 01 40 05 00 00 00"); }, 0, 1, 1, 0,
         {fuelmapRead, fuelmapLocked, euroCheck, euroYes, zkbCheck, zkbNo}},
        {"EngineNumberInAnEpa10Run", {}, 1, 1, 1, 1,
         {fuelmapRead, fuelmapLocked, euroCheck, euroYes, zkbCheck, zkbYes, engineRead, engineNumber}},
        // Everything before it was done; only the engine number fails the step.
        {"EngineNumberFails", [](EcuDescription& e) { e.Refuse("22 CB 01", 0x31); }, 1, 0, 1, 1,
         {fuelmapRead, fuelmapLocked, euroCheck, euroYes, zkbCheck, zkbYes, engineRead,
          L"ReadIdBlock_UDS():Die Motornummer konnte nicht gelesen werden."}},
        {"NoEngineEcu", [](EcuDescription& e) { e.Set("name", "CPC302T"); }, 1, 1, 0, 0, {}},
    };
    // Each case starts from a fresh MCM21T description with its change applied before the ECU
    // starts, so the ECU answers with the changed data from its first request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu("MCM21T");
        if (c.change) c.change(ecu);
        Start(ecu);
        theApp.m_bEpa10 = c.epa10;
        theApp.m_nDebugLevel = 4;
        EXPECT_EQ(Engine().ReadIdBlock_UDS(g_hStatusDialog), c.result);
        EXPECT_EQ(StepLines(), c.lines);
        EXPECT_EQ(Engine().m_bEuroVI, c.euroVI);
        EXPECT_EQ(Engine().m_bEngineZKB, c.zkb);
        // The ZKB table is asked only of a EURO VI engine.
        EXPECT_EQ(JobRan(kZkbJob), c.euroVI == 1);
        // The Z status and fuel map job is created only for an ECU named MCM21T; the CPC302T case
        // expects it not to run.
        EXPECT_EQ(JobRan("DJ_Read_Z_Status_and_Fuelmap_Status"), ecu.Name() == "MCM21T");
        // The serial number of the identification data is read in every case, including the
        // CPC302T one and the one whose engine number fails.
        EXPECT_EQ(Engine().m_UDSIdentData.m_bSerialNumberValid, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(EngineChecksTest, TheEngineNumberGoesBackAsTheFourteenBytesRead) {
    // What the ECU held, whatever the coding wrote there since: zero bytes and what follows
    // them, bytes above 0x7F, all fourteen used, and a sweep of seeded random numbers. The
    // value's text stops at the first zero and reads the bytes as Windows-1252.
    struct Case {
        std::vector<std::uint8_t> held;
        std::wstring value;
    };
    // The first case stops at its zero after three bytes and gives "471"; the second starts with a
    // zero and gives an empty text; the third shows the Windows-1252 mapping, where 0x80 becomes
    // U+20AC and 0x81, unmapped there, stays U+0081.
    std::vector<Case> cases = {
        {{0x34, 0x37, 0x31, 0x00, 0x33, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}, L"471"},
        {{0x00, 0x37, 0x31, 0x39, 0x33, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}, L""},
        {{0x80, 0x9F, 0xA0, 0xC4, 0xFF, 0x81, 0x8A, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36},
         L"\u20AC\u0178\u00A0\u00C4\u00FF\u0081\u0160" L"0123456"},
        {{0x57, 0x44, 0x42, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x41}, L"WDB1234567890A"},
        {{0x57, 0x44, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31}, L"WDB"},
    };
    std::mt19937 random(70);
    for (int i = 0; i < 20; ++i) {
        Case c;
        // The first draw makes a byte zero about one time in four, otherwise a second draw gives
        // its value, so nearly every one of the twenty seeded cases has a zero at a random place.
        for (int b = 0; b < 14; ++b) c.held.push_back(static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random() % 256));
        // The expected text is built from the bytes up to the first zero, or all fourteen when
        // none is zero, converted with AnsiToWide.
        const auto end = std::find(c.held.begin(), c.held.end(), std::uint8_t{0});
        c.value = win32::AnsiToWide(std::string(c.held.begin(), end));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(seedkey::HexText(c.held));
        EcuDescription ecu("MCM21T");
        // The CB01 identifier loses its text and gets the case's bytes as hex data, so the
        // simulated ECU reports exactly those bytes as the engine number.
        for (auto& did : ecu.Ecu()["uds"]["dids"]) {
            if (did["id"] == "CB01") {
                did.erase("text");
                did["data"] = seedkey::HexText(c.held);
            }
        }
        Start(ecu);
        ASSERT_EQ(Engine().ReadMINMCM(1), 1);
        EXPECT_EQ(EngineNumber().m_strValue, c.value.c_str());
        // The text stops at the first zero, but the bytes keep all fourteen, zeros and what
        // follows them included.
        EXPECT_EQ(EngineNumber().m_bytes, c.held);
        EXPECT_EQ(Engine().WriteMINMCM(1), 1);
        // The simulator's stored value for 0xCB01 must equal the bytes read, which shows the write
        // sends the bytes and not the shortened text.
        EXPECT_EQ(dorvex::sim::Status("MCM21T")->identifiers.at(0xCB01), c.held);
        EXPECT_TRUE(Messages().empty());
        TearDown();
        SetUp();
    }
    // Nothing read, nothing written: a text alone is no engine number to write.
    Start(EcuDescription("MCM21T"));
    // Value text set, hex empty, valid set, no bytes: the write returns 0 and the simulator holds
    // nothing under 0xCB01, so writing needs read bytes, not a text.
    EngineNumber() = {L"47193012345678", L"", 1, {}};
    EXPECT_EQ(Engine().WriteMINMCM(1), 0);
    EXPECT_EQ(dorvex::sim::Status("MCM21T")->identifiers.count(0xCB01), 0u);
}

TEST_F(EngineChecksTest, TheMcmReadsFillTheirEntries) {
    struct Case {
        const char* name;
        std::function<void(EcuDescription&)> change;
        std::function<int(CDCFlashData&)> read;
        EngineIdentPosition position;
        int result;
        std::wstring value;
        std::wstring hex;
        std::vector<std::wstring> lines;
    };
    // A 17-byte engine number answer is three bytes of header and fourteen of data; its text ends
    // at the first zero while the hex shows all fourteen, and a 16-byte answer fails with the
    // length message. For the CAL-ID the zeros are skipped instead: "CA", zero, "L001" gives
    // "CAL001", the hex keeps all sixteen. The ID code comes from a job, has no hex, and fails on
    // a wrong presentation type.
    const Case cases[] = {
        {"EngineNumberEndsAtItsFirstZero",
         [](EcuDescription& e) { e.Answer("22 CB 01", "62 CB 01 57 44 42 00 00 00 00 00 00 00 00 00 00 00"); },
         [](CDCFlashData& d) { return d.ReadMINMCM(1); }, ENGINE_IDENT_MIN, 1, L"WDB",
         L"0x57 0x44 0x42 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00", {}},
        {"EngineNumberOf16Bytes",
         [](EcuDescription& e) { e.Answer("22 CB 01", "62 CB 01 57 44 42 31 32 33 34 35 36 37 38 39 30"); },
         [](CDCFlashData& d) { return d.ReadMINMCM(1); }, ENGINE_IDENT_MIN, 0, L"", L"",
         {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 CB 01 57 44 42 31 32 33 34 35 36 37 38 39 30 ",
          L"Länge der Antwort enthält 16 Byte, muß aber 17 Byte haben."}},
        {"CalIdWithoutItsZeroBytes",
         [](EcuDescription& e) { e.Answer("22 F8 04", "62 F8 04 43 41 00 4C 30 30 31 00 00 00 00 00 00 00 00 00"); },
         [](CDCFlashData& d) { return d.ReadCALIDMCM(1); }, ENGINE_IDENT_CALID, 1, L"CAL001",
         L"0x43 0x41 0x00 0x4C 0x30 0x30 0x31 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00", {}},
        {"IdCodeFromTheJob", {}, [](CDCFlashData& d) { return d.GetIDCodeMCM(1); }, ENGINE_IDENT_ID_CODE, 1,
         L"SN12345678", L"", {L"Steuergeräte-ID-Code wird gelesen.", L"[Text 22409]"}},
        {"IdCodeOfTheWrongType",
         [](EcuDescription& e) { e.Ecu()["services"][0]["presentations"][0]["type"] = "dump"; },
         [](CDCFlashData& d) { return d.GetIDCodeMCM(1); }, ENGINE_IDENT_ID_CODE, 0, L"", L"",
         {L"Steuergeräte-ID-Code wird gelesen.", L"[Text 22409]", L"Der Response-Daten-Type ist nicht bedatet.",
          L"Der Steuergeräte-ID-Code konnte nicht gelesen werden."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu("MCM21T");
        if (c.change) c.change(ecu);
        Start(ecu);
        Engine().ClearEngineIdentData(&theApp.m_EngineIdent);
        EXPECT_EQ(c.read(Engine()), c.result);
        const EngineIdentEntry& entry = theApp.m_EngineIdent[c.position];
        EXPECT_EQ(entry.m_strValue, c.value.c_str());
        EXPECT_EQ(entry.m_strHex, c.hex.c_str());
        EXPECT_EQ(entry.m_bValid, c.result);
        EXPECT_EQ(Messages(), c.lines);
        TearDown();
        SetUp();
    }
}

TEST_F(EngineChecksTest, AFatalErrorIsLoggedByEachMethodOnItsWayOutUntilOneReturnsZero) {
    // Sends of raw requests in the step: nine of the block, then the ident data's
    // ConfigWriteCounter, ECUSerialNumber, ReprogAttemptCounter and VINCurrent; after the seven of
    // the ident data the EURO VI check and the engine number.
    struct Case {
        const char* name;
        unsigned fatalSend;                  // the raw request whose runtime call fails fatally; 0: none
        std::function<bool()> logThrowsWhen;   // the next log line after this holds fails fatally
        int result;
        std::vector<std::wstring> lines;
    };
    // Send 13 is the nine block sends plus ConfigWriteCounter, ECUSerialNumber,
    // ReprogAttemptCounter and VINCurrent; send 18 is the sixteen plus the EURO VI check and the
    // engine number. Each listed method logs the error on its way out and the chain stops where
    // one returns 0; the step still returns 1 when the error stopped inside the block.
    const Case cases[] = {
        {"ReadOfTheBlock", 2, {}, 1,
         {L"Fatal-Error in 'CCommonData::UDSReadVersionHW()'.", L"Fatal-Error in 'CCommonData::UDSReadIdBlock()'."}},
        {"FingerPrintRead", 7, {}, 1, {L"Fatal-Error in 'CCommonData::UDSReadSWFingerPrint()'."}},
        {"ReadOfTheIdentData", 13, {}, 0,
         {L"Fatal-Error in 'CCommonData::UDSReadVINCurrent()'.", L"Fatal-Error in 'CCommonData::UDSReadIdentData()'.",
          L"Fatal-Error in 'CDCFlashData::ReadIdBlock_UDS()'."}},
        {"EngineNumberRead", 18, {}, 0, {L"Fatal-Error in 'CDCFlashData::ReadMINMCM()'."}},
        {"LogOfTheBlock", 0, [] { return theApp.m_IdBlock.m_UDSIdBlock.m_bRoutineFingerPrintsValid == 1; }, 1,
         {L"Fatal-Error in 'CCommonData::UDSLogIdBlock()'.", L"Fatal-Error in 'CCommonData::UDSReadIdBlock()'."}},
        {"LogOfTheEngineNumber", 0, [] { return EngineNumber().m_bValid == 1; }, 0,
         {L"Fatal-Error in 'CDCFlashData::LogEngineIdentData()'.", L"Fatal-Error in 'CDCFlashData::ReadIdBlock_UDS()'."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(EcuDescription("MCM21T"));
        theApp.m_bEpa10 = 1;
        // The fault makes the simulator's call number fatalSend of CCCachedSendCollectionMessage
        // fail fatally; cases without a send fault leave the simulator as it is.
        if (c.fatalSend) {
            dorvex::sim::Fault fault;
            fault.function = "CCCachedSendCollectionMessage";
            fault.kind = dorvex::sim::FaultKind::Fatal;
            fault.call = c.fatalSend;
            fault.text = "fatal";
            dorvex::sim::InjectFault(fault);
        }
        bool thrown = false;
        if (c.logThrowsWhen) {
            // The log asks this clock for each line's time: it throws the fatal error the first
            // time the case's condition holds and returns the fixed time otherwise; the flag keeps
            // it to one throw, so later log lines go through.
            win32::SetClockForTesting([&] {
                if (!thrown && c.logThrowsWhen()) {
                    thrown = true;
                    throw DorvexFatalError{};
                }
                return kNow;
            });
        }
        EXPECT_EQ(Engine().ReadIdBlock_UDS(g_hStatusDialog), c.result);
        EXPECT_EQ(FatalLines(), c.lines);
        EXPECT_EQ(thrown, static_cast<bool>(c.logThrowsWhen));
        TearDown();
        SetUp();
    }
}
