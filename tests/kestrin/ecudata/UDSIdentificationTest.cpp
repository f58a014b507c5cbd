// The identification of an ECU against the simulated engine ECU of tests/support/ecus: the
// sixteen UDS reads, the identification block and ident data with their log, the choice of
// the KWP2000 path, and the runtime's fatal error on its way out of the nested methods.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EcuDescription.h"
#include "EngineFixture.h"
#include "common/DorvexFatalError.h"

namespace {

// Each copy is preceded by a space, so Repeat("FF", 2) gives " FF FF" and appends straight after a
// request such as "62 F1 A0".
std::string Repeat(const char* byte, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(" ") + byte;
    return text;
}

// One expected log line: class and method are shown only at the higher debug level.
struct Line {
    const wchar_t* cls;   // null: a line of the ECU communication library, in its own form
    const wchar_t* method;
    std::wstring text;
};

const wchar_t* const kCommon = L"CCommonData";
const wchar_t* const kFlash = L"CDCFlashData";

// What the identification step writes for the engine ECU of tests/support/ecus in an EPA10 run.
std::vector<Line> EngineEcuIdentification() {
    // The method names the lines are logged under, written as the log shows them, with the
    // parentheses.
    const wchar_t* const block = L"UDSLogIdBlock()";
    const wchar_t* const ident = L"UDSLogIdentData()";
    const wchar_t* const step = L"ReadIdBlock_UDS()";
    // The engine's lines in the order the step writes them: the UDS block, then the ident data,
    // then the flash class's fuelmap, EURO_VI, ZKB and engine ident checks, with the library's job
    // lines in between.
    return {
        {kCommon, L"UDSReadIdBlock()", L"[Text 64529]..."},
        {kCommon, block, L"Active Diagnostic Status Of ECU      : 0x01"},
        {kCommon, block, L"Active Diagnostic Variant            : 0x2A"},
        {kCommon, block, L"Active Diagnostic Version            : 0x05"},
        {kCommon, block, L"Active Diagnostic Session            : 0x01"},
        {kCommon, block, L"Hardware-Version                     : Year: 23; Week: 42; Patch: 05"},
        {kCommon, block, L"Version Bootloader                   : Year: 22; Week: 48; Patch: 00"},
        {kCommon, block, L"Software-Version Block 00            : Year: 24; Week: 12; Patch: 01"},
        {kCommon, block, L"Software-Version Block 01            : Year: 25; Week: 05; Patch: 02"},
        {kCommon, block, L"Hardware-Sachnummer                  : A0014460102 ZGS 007"},
        {kCommon, block, L"Software-Sachnummer Block 00         : A0014481234 ZGS 001"},
        {kCommon, block, L"Software-Sachnummer Block 01         : A0014485678 ZGS 002"},
        // Recorded on 5 March 2023 (17 03 05).
        {kCommon, block, L"SWFP Block 00 Letztes Zugriffsdatum  : 05.03.23"},
        {kCommon, block, L"SWFP Block 00 Tester-Hersteller      : QZ/DCS [0x0004]"},
        {kCommon, block, L"SWFP Block 00 Status                 : 00"},
        {kCommon, block, L"SWFP Block 00 Tester-ID              : 12345678 [0x12 0x34 0x56 0x78]"},
        {kCommon, block, L"SWFP Block 01 Letztes Zugriffsdatum  : 31.12.22"},
        {kCommon, block, L"SWFP Block 01 Tester-Hersteller      : unkown -> 0x0011"},
        {kCommon, block, L"SWFP Block 01 Status                 : 01"},
        {kCommon, block, L"SWFP Block 01 Tester-ID              : 9ABCDEF0 [0x9A 0xBC 0xDE 0xF0]"},
        {kCommon, block, L"CGFP Block 02 Letztes Zugriffsdatum  : 05.03.23"},
        {kCommon, block, L"CGFP Block 02 Tester-Hersteller      : QZ/DCS [0x0004]"},
        {kCommon, block, L"CGFP Block 02 Tester-ID              : 01020304 [0x01 0x02 0x03 0x04]"},
        {kCommon, block, L"RTFP Group 05 Letztes Zugriffsdatum  : 06.03.23"},
        {kCommon, block, L"RTFP Group 05 Tester-Hersteller      : QZ/DCS [0x0004]"},
        {kCommon, block, L"RTFP Group 05 Tester-ID              : 0A0B0C0D [0x0A 0x0B 0x0C 0x0D]"},
        {kCommon, L"UDSReadIdentData()", L"Die Identifikations-Daten werden gelesen...."},
        {kCommon, ident, L"ECU-Seriennummer                     : SN12345678"},
        {kCommon, ident, L"VIN-Current                          : WDB9634031L654321"},
        {kCommon, ident, L"VIN-Original                         : WDB9634031L123456"},
        {kCommon, ident, L"VINOdometerValue                     : 15"},
        {kCommon, ident, L"VINOdometerLimit                     : 250"},
        {kCommon, ident, L"ReprogrammingAttemptCounter Block 00 : 3/10"},
        {kCommon, ident, L"ConfigurationWriteCounter Block 02   : 5"},
        {kCommon, ident, L"ConfigurationWriteCounter Block 03   : 256"},
        {kFlash, step, L"Der Fuelmap-Status wird gelesen."},
        {nullptr, nullptr, L"[Text 22409]"},   // the library's line of the job's result
        {kFlash, L"LogFuelmapStatus()", L"Fuelmap-Status                       :  ECU is in EURO LOCKED state"},
        {kFlash, step, L"Prüfung auf EURO_VI."},
        {kFlash, L"LogStatus_EURO_VI_MCM_ACM()", L"Status EURO_VI                       : Ja"},
        {kFlash, step, L"Prüfung auf ZKB."},
        {nullptr, nullptr, L"[Text 22409]"},
        {kFlash, L"LogStatus_ZKB_MCM_ACM()", L"Status ZKB                           : Ja"},
        {kFlash, step, L"Die Engine-Identifikations-Daten werden gelesen...."},
        {kFlash, L"LogEngineIdentData()", L"Motornummer                          : 47193012345678"},
    };
}

}  // namespace

// Start sets the protocol to UDS directly, so ReadIdBlock takes the UDS path without a
// ReadProtocolName first.
class UDSIdentificationTest : public EngineFixture {
protected:
    void Start(const EcuDescription& ecu = EcuDescription("MCM21T")) {
        StartEcu(ecu);
        Engine().m_strProtocol = L"UDS";
    }

    // The identification block belongs to the application, not the engine, and the level loop
    // resets it by hand before each run.
    static UDSIdBlock& IdBlock() { return theApp.m_IdBlock.m_UDSIdBlock; }
    UDSIdentData& IdentData() { return Engine().m_UDSIdentData; }

    // The log's messages that are no answer of the ECU.
    std::vector<std::wstring> MessagesWithoutAnswers() const {
        std::vector<std::wstring> messages;
        for (const std::wstring& message : Messages()) {
            // rfind from position 0 only matches at the start, so this is a starts-with test.
            if (message.rfind(L"Antwort des Steuergerätes", 0) != 0) messages.push_back(message);
        }
        return messages;
    }
};

// At level 1 a line is the fixed prefix 140709: and the text; at level 4 the class and method come
// between, e.g. 140709:CCommonData::UDSReadIdBlock():[Text 64529]..., while the library's lines
// keep the short form at both levels.
TEST_F(UDSIdentificationTest, TheStepFillsTheBlockAndTheIdentDataAndLogsThemAtEachDebugLevel) {
    for (const int level : {1, 4}) {
        SCOPED_TRACE(level);
        theApp.m_IdBlock.Reset();
        IdentData().Clear();
        // The expected lines are those of an EPA10 run.
        theApp.m_bEpa10 = 1;
        Start();
        // The debug level is set after Start, so it is the level in force during ReadIdBlock.
        theApp.m_nDebugLevel = level;
        EXPECT_EQ(Engine().ReadIdBlock(g_hStatusDialog), 1);

        std::vector<std::wstring> expected;
        for (const Line& line : EngineEcuIdentification()) {
            expected.push_back(level == 1 || !line.cls ? L"140709:" + line.text
                                          : std::wstring(L"140709:") + line.cls + L"::" + line.method + L":" + line.text);
        }
        // LogLines() is compared whole, so any extra or missing line at either level fails.
        EXPECT_EQ(LogLines(), expected);

        // Year 23, week 42 and patch 05 of the logged hardware version are kept as the digits
        // 234205.
        EXPECT_EQ(IdBlock().m_strHWVersion, L"234205");
        EXPECT_EQ(IdBlock().m_SWPartNumbers.size(), 2u);
        EXPECT_EQ(IdBlock().m_bRoutineFingerPrintsValid, 1);
        EXPECT_EQ(IdentData().m_strSerialNumber, L"SN12345678");
        EXPECT_EQ(IdentData().m_bOdometerLimitValid, 1);
        // The engine ident read by the flash class lands in theApp, at ENGINE_IDENT_MIN.
        EXPECT_EQ(theApp.m_EngineIdent[ENGINE_IDENT_MIN].m_bValid, 1);
        // Each level runs on a fresh fixture.
        TearDown();
        SetUp();
    }
}

// With no UDS data every identifier is refused; each read logs its failure line and leaves its
// flag 0, yet the whole block still returns 1.
TEST_F(UDSIdentificationTest, AnEcuThatAnswersNoReadGivesEveryFailureLineAndStillOne) {
    EcuDescription ecu("MCM21T");
    ecu.Set("uds", nlohmann::json::object());   // every identifier refused
    Start(ecu);
    // UDSReadIdBlock is called directly on the application's block with debug level 1.
    EXPECT_EQ(Engine().UDSReadIdBlock(&IdBlock(), 1, Log()), 1);
    EXPECT_EQ(MessagesWithoutAnswers(), (std::vector<std::wstring>{
                                             L"[Text 64529]...",
                                             L"Die ActiveDiagnosticInformation konnten nicht gelesen werden.",
                                             L"Die Hardware-Version konnte nicht gelesen werden.",
                                             L"Die Bootloader-Version konnte nicht gelesen werden.",
                                             L"Die Software-Version konnte nicht gelesen werden.",
                                             L"Die Hardware-Sachnummer konnte nicht gelsesen werden.",
                                             L"Die Software-Sachnummer konnte nicht gelsesen werden.",
                                             L"Der Software-FingerPrint konnte nicht gelsesen werden.",
                                             L"Der Configuration-FingerPrint konnte nicht gelsesen werden.",
                                             L"Der Routine-I/O-FingerPrint konnte nicht gelsesen werden.",
                                         }));
    // Messages()[1] is the first read's refusal, logged right after the header line.
    EXPECT_EQ(Messages()[1], L"Antwort des Steuergerätes: REFUSE_MSG: 7F 22 31 ");
    EXPECT_EQ(IdBlock().m_bActiveDiagValid + IdBlock().m_bHWVersionValid + IdBlock().m_bSWFingerPrintsValid, 0);

    // Cleared so the second list starts with the ident data's own header.
    ClearLog();
    EXPECT_EQ(Engine().UDSReadIdentData(&IdentData(), 1, Log()), 1);
    EXPECT_EQ(MessagesWithoutAnswers(), (std::vector<std::wstring>{
                                             L"Die Identifikations-Daten werden gelesen....",
                                             L"Der ConfigurationWriteCounter konnte nicht gelesen werden.",
                                             L"Die ECUSerialNumber konnte nicht gelesen werden.",
                                             L"Der Reprogramming AttemptCounter konnte nicht gelesen werden.",
                                             L"Die VINCurrent konnte nicht gelesen werden.",
                                             L"Die VINOriginal konnte nicht gelesen werden.",
                                             L"Der VINOdometer konnte nicht gelesen werden.",
                                             L"Der VINOdometerLimit konnte nicht gelesen werden.",
                                         }));
}

// One read, the answer that the ECU gives to it, and what lands in the record and the log.
struct ReadCase {
    // One read against the model: read calls the method, stored formats the fields it filled with
    // their flag, and lines is the exact log expected.
    const char* name;
    const wchar_t* ecuName;
    const char* request;   // answered with `answer` in place of the ECU's model; none: the model answers
    std::string answer;
    std::function<int(CCommonData&, UDSIdBlock*, UDSIdentData*)> read;
    std::function<std::wstring(const UDSIdBlock&, const UDSIdentData&)> stored;
    int result;
    std::wstring expected;
    std::vector<std::wstring> lines;
};

// Both macros call the read with debug level 1 and the application's log file, ignoring the record
// the read does not fill.
#define BLOCK_READ(name) [](CCommonData& e, UDSIdBlock* b, UDSIdentData*) { return e.name(b, 1, &theApp.m_LogFile); }
#define IDENT_READ(name) [](CCommonData& e, UDSIdBlock*, UDSIdentData* d) { return e.name(d, 1, &theApp.m_LogFile); }

// Appended to every formatted field so that value and validity flag are compared as one text.
std::wstring Flag(int valid) { return valid ? L" (valid)" : L" (not valid)"; }

TEST_F(UDSIdentificationTest, EachReadTurnsTheAnswerIntoItsFieldAndFlag) {
    // The VIN read takes 17 bytes of FF as valid and shows each as F.
    const auto vin = [](const UDSIdBlock&, const UDSIdentData& d) {
        return std::wstring(d.m_strVINCurrent.GetString()) + Flag(d.m_bVINCurrentValid);
    };
    const auto hwPartNumber = [](const UDSIdBlock& b, const UDSIdentData&) {
        return std::wstring((b.m_HWPartNumber.m_strPartNumber + L"/" + b.m_HWPartNumber.m_strZGS).GetString()) +
               Flag(b.m_bHWPartNumberValid);
    };
    const auto swPartNumbers = [](const UDSIdBlock& b, const UDSIdentData&) {
        std::wstring text;
        for (const PartNumberEntry& e : b.m_SWPartNumbers) text += (e.m_strPartNumber + L"/" + e.m_strZGS + L" ").GetString();
        return text + Flag(b.m_bSWPartNumbersValid);
    };
    // A fingerprint takes ten bytes after the three-byte header, so 23 bytes hold two and 13 hold
    // one; in 07 00 04 17 03 05 12 34 56 78 the first byte is the status 07 and 17 03 05 becomes
    // the date 05.03.23.
    const auto swFingerPrints = [](const UDSIdBlock& b, const UDSIdentData&) {
        std::wstring text;
        for (const FingerPrintRecord& r : b.m_SWFingerPrints) {
            text += FormatText(L"%d:%02d %s.%s.%s ", r.m_nBlock, r.m_nStatus, r.m_strDay.GetString(),
                               r.m_strMonth.GetString(), r.m_strYear.GetString())
                        .GetString();
        }
        return text + Flag(b.m_bSWFingerPrintsValid);
    };
    // In 62 01 09 02 00 05 the counter is block 2 with the count 00 05 read high byte first; the
    // engine ECU's 256 for block 3 needs both bytes.
    const auto writeCounters = [](const UDSIdBlock&, const UDSIdentData& d) {
        std::wstring text;
        for (const ConfigWriteCounter& c : d.m_ConfigWriteCounters) {
            text += FormatText(L"block %d: %d ", c.m_nBlock, c.m_nCounter).GetString();
        }
        return text + Flag(d.m_bConfigWriteCountersValid);
    };
    // Whether the serial number is shown as characters depends on theApp.m_sEcuName: mcm21t is
    // listed, so SN12345678 appears as text, ACM21T is not, so 31 32 appears as 3132.
    const auto serialNumber = [](const UDSIdBlock&, const UDSIdentData& d) {
        return std::wstring(d.m_strSerialNumber.GetString()) + Flag(d.m_bSerialNumberValid);
    };
    const auto swVersions = [](const UDSIdBlock& b, const UDSIdentData&) {
        std::wstring text;
        for (const VersionRecord& v : b.m_SWVersions) {
            text += FormatText(L"%02d/%02d/%02d ", v.m_nYear, v.m_nWeek, v.m_nPatch).GetString();
        }
        return text + Flag(b.m_bSWVersionsValid);
    };
    const auto activeDiag = [](const UDSIdBlock& b, const UDSIdentData&) {
        return std::wstring(FormatText(L"%02X %02X %02X %02X", b.m_nActiveDiagStatus, b.m_nActiveDiagVariant,
                                       b.m_nActiveDiagVersion, b.m_nActiveDiagSession)
                                .GetString()) +
               Flag(b.m_bActiveDiagValid);
    };

    // PartNumberCharacterAbove0x80: the first ten bytes after the header become the number behind
    // a leading A, the last three the ZGS 007, and E4 shows as x. The length errors count the
    // whole answer, header included: 6 against 3 + 13 for one part number, 6 against 3 + 4 for the
    // four diagnostic values.
    const ReadCase cases[] = {
        {"VinOfFF", L"MCM21T", "22 F1 A0", "62 F1 A0" + Repeat("FF", 17), IDENT_READ(UDSReadVINCurrent), vin, 1,
         L"FFFFFFFFFFFFFFFFF (valid)", {}},
        {"PartNumberCharacterAbove0x80", L"MCM21T", "22 F1 16", "62 F1 16 30 30 31 34 E4 36 30 31 30 32 30 30 37",
         BLOCK_READ(UDSReadPartNumberHW), hwPartNumber, 1, L"A0014x60102/007 (valid)", {}},
        {"TwoSoftwarePartNumbers", L"MCM21T", nullptr, "", BLOCK_READ(UDSReadPartNumberSW), swPartNumbers, 1,
         L"A0014481234/001 A0014485678/002  (valid)", {}},
        {"SixBytesAreTooFewForPartNumbers", L"MCM21T", "22 F1 26", "62 F1 26 30 31 32", BLOCK_READ(UDSReadPartNumberSW),
         swPartNumbers, 0, L" (not valid)",
         {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F1 26 30 31 32 ",
          L"Länge der Antwort enthält 6 Byte, muß aber 16 Byte haben."}},
        {"TwoFingerPrintsIn23Bytes", L"MCM21T", nullptr, "", BLOCK_READ(UDSReadSWFingerPrint), swFingerPrints, 1,
         L"0:00 05.03.23 1:01 31.12.22  (valid)", {}},
        {"OneFingerPrintIn13Bytes", L"MCM21T", "22 F1 5B", "62 F1 5B 07 00 04 17 03 05 12 34 56 78",
         BLOCK_READ(UDSReadSWFingerPrint), swFingerPrints, 1, L"0:07 05.03.23  (valid)", {}},
        {"OneWriteCounter", L"MCM21T", "22 01 09", "62 01 09 02 00 05", IDENT_READ(UDSReadConfigWriteCounter),
         writeCounters, 1, L"block 2: 5  (valid)", {}},
        {"SerialNumberAsCharactersInAnyCase", L"mcm21t", nullptr, "", IDENT_READ(UDSReadECUSerialNumber), serialNumber,
         1, L"SN12345678 (valid)", {}},
        {"SerialNumberAsHex", L"ACM21T", "22 F1 8C", "62 F1 8C 31 32", IDENT_READ(UDSReadECUSerialNumber),
         serialNumber, 1, L"3132 (valid)", {}},
        // Seven bytes hold one version and one byte of a second: the second is not taken.
        {"TrailingPartOfABlockIsLeftOut", L"MCM21T", "22 F1 51", "62 F1 51 17 03 05 18", BLOCK_READ(UDSReadVersionSW),
         swVersions, 1, L"23/03/05  (valid)", {}},
        {"ActiveDiagnosticInformationOfTheWrongLength", L"MCM21T", "22 F1 00", "62 F1 00 01 02 03",
         BLOCK_READ(UDSReadActiveDiagnosticInformation), activeDiag, 0, L"00 00 00 00 (not valid)",
         {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 F1 00 01 02 03 ",
          L"Länge der Antwort enthält 6 Byte, muß aber 7 Byte haben."}},
        {"RefusedRead", L"MCM21T", "22 F1 A0", "", IDENT_READ(UDSReadVINCurrent), vin, 0, L" (not valid)",
         {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 22 22 "}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu("MCM21T");
        // A request with an answer replaces the model's reply, a request with an empty answer is
        // refused with 22, and no request leaves the model to answer.
        if (c.request && !c.answer.empty()) ecu.Answer(c.request, c.answer);
        if (c.request && c.answer.empty()) ecu.Refuse(c.request, 0x22);
        Start(ecu);
        // Set after Start: the ECU model stays MCM21T, and only the name used for the serial
        // number's form changes.
        theApp.m_sEcuName = c.ecuName;
        UDSIdBlock block;
        UDSIdentData data;
        EXPECT_EQ(c.read(Engine(), &block, &data), c.result);
        EXPECT_EQ(c.stored(block, data), c.expected);
        // Compared whole, so a successful read must log nothing.
        EXPECT_EQ(Messages(), c.lines);
        // Each case gets a fresh fixture, since the answer and the ECU name differ.
        TearDown();
        SetUp();
    }
}

// The name comparison is case-sensitive: uds goes the KWP2000 way like KWP2000 itself, seen in
// which library calls ReadIdBlock makes.
TEST_F(UDSIdentificationTest, OnlyTheExactNameUdsTakesTheUdsPath) {
    struct Case {
        const char* protocol;
        const char* ecu;
        bool uds;
    };
    const Case cases[] = {{"UDS", "MCM21T", true}, {"uds", "MCM21T", false}, {"KWP2000", "KWP2000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        EcuDescription ecu(c.ecu);
        ecu.Set("protocol", c.protocol);
        StartEcu(ecu);
        ASSERT_EQ(Engine().ReadProtocolName(Session(), 1, Log()), 1);
        ClearLog();
        // Clearing the trace after ReadProtocolName leaves only ReadIdBlock's calls to be counted.
        dorvex::sim::ClearTrace();
        EXPECT_EQ(Engine().ReadIdBlock(g_hStatusDialog), 1);
        // DMReadECUIDBlock marks the KWP path and any CCCachedSendCollectionMessage the UDS reads.
        EXPECT_EQ(dorvex::sim::CallCount("DMReadECUIDBlock"), c.uds ? 0u : 1u);
        EXPECT_EQ(dorvex::sim::CallCount("CCCachedSendCollectionMessage") > 0, c.uds);
        TearDown();
        SetUp();
    }
}

// A field the block lacks keeps its placeholder, --- for three characters or ---- for four, and
// adds one [Text 22406] line; a value wider than its text is cut to its leading characters, 1000
// to 100 and 10000 to 1000, with a line saying so, and the part number gets a leading A.
TEST_F(UDSIdentificationTest, TheKwpBlockFillsItsTextsAndMissingFieldsKeepTheirPlaceholders) {
    struct Case {
        const char* name;
        const char* idBlock;   // JSON of the ECU's identification block
        std::vector<std::wstring> texts;   // part number, diagnostic version, short ID, date, software version
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"Full", R"({"diagVersion": 3, "swVersion": 412, "manufacturingYear": 35, "manufacturingWeek": 7,
                      "qzNumber": "0044462301", "shortIdCan": "EB5"})",
         {L"A0044462301", L"003", L"EB5", L"0723", L"412"},
         {L"[Text 64529]...", L"Sachnummer A0044462301", L"[Text 31026]: 003", L"[Text 5682] EB5", L"[Text 12107]: 0723",
          L"[Text 64531]"}},
        {"OnlyAPartNumber", R"({"qzNumber": "0044462301"})",
         {L"A0044462301", L"---", L"---", L"----", L"----"},
         // The library's "@22406" for each field the block does not carry.
         {L"[Text 64529]...", L"[Text 22406]", L"[Text 22406]", L"[Text 22406]", L"[Text 22406]",
          L"Sachnummer A0044462301", L"[Text 31026]: ---", L"[Text 5682] ---", L"[Text 12107]: ----", L"[Text 64531]"}},
        // 16-bit versions as real ECUs fill them: only shown, so kept as far as the texts go,
        // and the block does not fail (the part number stays for the hardware check).
        {"VersionsWiderThanTheirTexts", R"({"diagVersion": 1000, "swVersion": 10000, "manufacturingYear": 35,
                      "manufacturingWeek": 7, "qzNumber": "0044462301", "shortIdCan": "EB5"})",
         {L"A0044462301", L"100", L"EB5", L"0723", L"1000"},
         {L"[Text 64529]...", L"PBC_DiagVersion '1000' hat mehr als 3 Zeichen und wird als '100' gespeichert.",
          L"PBC_SWVersionNumber '10000' hat mehr als 4 Zeichen und wird als '1000' gespeichert.",
          L"Sachnummer A0044462301", L"[Text 31026]: 100", L"[Text 5682] EB5", L"[Text 12107]: 0723", L"[Text 64531]"}},
    };
    // Each case starts a fresh KWP2000 ECU with only the given identification block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu("KWP2000");
        ecu.Set("idBlock", nlohmann::json::parse(c.idBlock));
        StartEcu(ecu);
        // ReadIdBlock_KW2x2N is called directly, bypassing the protocol choice.
        EXPECT_EQ(Engine().ReadIdBlock_KW2x2N(), 1);
        const CSGIdBlock& block = theApp.m_IdBlock;
        EXPECT_EQ((std::vector<std::wstring>{block.m_strKWPPartNumber.GetString(), block.m_strKWPDiagVersion.GetString(),
                                             block.m_strKWPShortId.GetString(),
                                             block.m_strKWPManufacturingDate.GetString(),
                                             block.m_strKWPSWVersion.GetString()}),
                  c.texts);
        EXPECT_EQ(Messages(), c.lines);
        TearDown();
        SetUp();
    }
}

// A failed KWP read returns 0, ends the log with [Text 64530] and empties the part number,
// diagnostic version, short ID and date, while the software version keeps its old text.
TEST_F(UDSIdentificationTest, AFailedKwpReadEmptiesTheFirstFourTexts) {
    EcuDescription ecu("KWP2000");
    StartEcu(ecu);
    CSGIdBlock& block = theApp.m_IdBlock;
    // All five texts are set to old first, so an emptied text and a kept one can be told apart.
    for (CString* text : {&block.m_strKWPPartNumber, &block.m_strKWPDiagVersion, &block.m_strKWPShortId,
                          &block.m_strKWPManufacturingDate, &block.m_strKWPSWVersion}) {
        *text = L"old";
    }
    InjectFault("DMReadECUIDBlock", dorvex::sim::FaultKind::ChannelError);
    EXPECT_EQ(Engine().ReadIdBlock_KW2x2N(), 0);
    EXPECT_EQ(Messages().back(), L"[Text 64530]");
    EXPECT_TRUE(block.m_strKWPPartNumber.IsEmpty() && block.m_strKWPDiagVersion.IsEmpty() &&
                block.m_strKWPShortId.IsEmpty() && block.m_strKWPManufacturingDate.IsEmpty());
    EXPECT_EQ(block.m_strKWPSWVersion, L"old");
}
