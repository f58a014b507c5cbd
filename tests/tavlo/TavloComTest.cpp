/*
 * Tests the Tavlo communication API and the object that Com() returns, against the simulated
 * Dorvex runtime. Each test builds the fixture's handle with Create or Open, calls one entry
 * point, and checks three things: the log lines, the runtime calls that dorvex::sim counts, and
 * what the simulated ECU received. Table-driven tests give every case a fresh start with TearDown
 * or Restart and dorvex::sim::Reset, then write the workshop files again. Faults are injected into
 * a named runtime call before the request that should meet them. Many tests note the log's line
 * count first and compare only the lines a call adds.
 */
#include "TavloFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "StatusRecorder.h"
#include "dorvex/Channels.h"
#include "dorvex/Errors.h"
#include "tavlo/EcuUnit.h"
#include "win32/StructuredException.h"

using dorvex::sim::FaultKind;

TEST_F(TavloTest, CreateComWithoutThesaurusWritesOnlyTheSectionAndFails) {
    // A thesaurus handle of 0 yields no handle and no communication object, yet the section line
    // is already in the log.
    EXPECT_EQ(Create(0), kTavloNoHandle);
    EXPECT_EQ(TavloApp().m_pCom, nullptr);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"[DownloadLog]"});
}

TEST_F(TavloTest, CreateComWritesTheVersionLineAndReadsTheDebugLevel) {
    dir.write("Kestrin/Kestrin.ini", "[FILES]\r\n");   // no DebugLevel: 0
    ASSERT_NE(Create(), kTavloNoHandle);
    EXPECT_EQ(Com().m_nDebugLevel, 0);
    // With debug level 0, a line of level 0 is written and a line of level 1 is dropped. The
    // dropped line takes no number either: the next kept line would be info002.
    int zero = 0, one = 1;
    WriteLogFile(handle, L"kept", &zero);
    WriteLogFile(handle, L"dropped", &one);
    log.Flush();
    const std::wstring text = win32::Utf16leToWide(TempDir::read(dir / "tavlo.log"));
    EXPECT_EQ(text, L"[DownloadLog]\r\ninfo000=Parameter-Download Morvik Version : 3.2.6.3\r\ninfo001=kept\r\n");
}

TEST_F(TavloTest, OpenChannelFindsTheRuntimeFilesBesideTheIni) {
    Open();
    EXPECT_TRUE(Logged(Lbl(L"CBF-FILES") + (dir / "Data/Cbf/HRVDM01.cbf").wstring())) << Dump();
    EXPECT_TRUE(Logged(Lbl(L"DORVEX-Part") + L"Part_X"));
    EXPECT_TRUE(Logged(L"OpenChannel Success"));
    EXPECT_TRUE(dorvex::sim::RuntimeConstructed());
    // CloseChannel writes 0 back through its pointer and destroys both the runtime and the
    // communication objects.
    int channel = m_channel;
    EXPECT_TRUE(CloseChannel(handle, &channel));
    EXPECT_EQ(channel, 0);
    EXPECT_FALSE(dorvex::sim::RuntimeConstructed());
    EXPECT_FALSE(dorvex::sim::CommunicationConstructed());
    // The channel is already closed, so the fixture must not see it as open.
    m_channel = 0;
}

TEST_F(TavloTest, OpenChannelFailures) {
    const std::wstring causes[] = {
        L"Mögliche Fehlerursachen :", L"    - Steuergerätename falsch", L"    - Verbindung funktioniert nicht",
        L"        Com-Port -> DORVEX -> Dld-Dose / Sternpunkt", L"        Leuchtet die Diode am DORVEX (gruen)",
        L"    - Den richtigen Com-Port einstellen (Slave.ini)", L"    - Die Zündung aus- und wieder einschalten",
        L"    - Den Rechner neu starten"};
    struct Case {
        const char* what;
        std::string ecuFile;   // the description file's name
        std::string ecuName;   // the ECU that it describes
        int pin;
        bool causes;           // the list of possible causes is written (and the count shown)
        bool missing;          // the description file is missing
    } cases[] = {
        {"no description file", "OTHER", "OTHER", 14, false, true},
        {"resources, but none on the pin", "HRVDM01", "HRVDM01", 6, false, false},
        {"no resource of the ECU at all", "HRVDM01", "OTHER", 14, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no handle and a fresh simulator.
        TearDown();
        dorvex::sim::Reset();
        // Writing and then removing the file leaves its folder in place while only the case's own
        // description file exists.
        dir.write("Data/Cbf/HRVDM01.cbf", "");
        std::filesystem::remove(dir / "Data/Cbf/HRVDM01.cbf");
        WriteWorkshop(4, OlderEcuJson(c.ecuName), c.ecuFile);
        // The ECU asked for is always HRVDM01, so only the first case, whose file is named OTHER,
        // misses its description file.
        m_ecuName = L"HRVDM01";
        ResetLog();
        StatusRecorder status(window);
        ASSERT_NE(Create(), kTavloNoHandle);
        int pin = c.pin;
        // OpenChannel gives 0 in every case; the cases differ only in what is logged and shown.
        EXPECT_EQ(OpenChannel(handle, &pin, 0, 4, 0), 0);
        const auto lines = Lines();
        // std::search matches only when all the cause lines stand together and in this order.
        const auto first = std::search(lines.begin(), lines.end(), std::begin(causes), std::end(causes));
        EXPECT_EQ(first != lines.end(), c.causes) << Dump();
        EXPECT_EQ(Logged(L"Mögliche Fehlerursachen :"), c.causes);
        const std::vector<StatusText> shown = {{L"CMGetNumberOfAvailableEcuResources: 0", 0}};
        EXPECT_EQ(status.Texts(), c.causes ? shown : std::vector<StatusText>{});
        EXPECT_EQ(Logged(L"MISSING " + (dir / "Data/Cbf/HRVDM01.cbf").wstring()), c.missing) << Dump();
        EXPECT_FALSE(dorvex::sim::CommunicationConstructed());
        DeleteCom(handle);
        handle = 0;
        // The case's own file is removed so that the next case does not find it.
        std::filesystem::remove(dir / ("Data/Cbf/" + c.ecuFile + ".cbf"));
    }
}

TEST_F(TavloTest, InitTypeRefusedIsTriedOnceWithTheOther) {
    WriteWorkshop(4, OlderEcuJson("HRVDM01", R"(, "initType": 2)"));
    Open();
    // The refused first attempt plus one retry with the other type make two calls.
    EXPECT_EQ(dorvex::sim::CallCount("CMInitChannel"), 2u);
}

TEST_F(TavloTest, PartNumberAndIdentificationTexts) {
    Open();
    wchar_t diag[4], id[4], date[5];
    // The buffers take three, three and four characters plus the terminator.
    const CString* part = QZSachnummerlesen(handle, &m_channel, diag, id, date);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(*part, CString(L"0004461402"));
    EXPECT_STREQ(diag, L"007");
    EXPECT_STREQ(id, L"DMX");
    EXPECT_STREQ(date, L"120b");
    EXPECT_TRUE(Logged(Lbl(L"PART NUMBER") + L"0004461402"));
    // A second read returns the same pointer, so the part number is not read again.
    EXPECT_EQ(QZSachnummerlesen(handle, &m_channel, diag, id, date), part);
}

TEST_F(TavloTest, TheShortIdIsReadInTheCodePageOfEveryEcuText) {
    // The ECU's bytes in Windows-1252, as the DC-flash road reads them: 0x80 is "€", never U+0080.
    struct Case {
        const char* held;   // the description's text (UTF-8), held by the ECU in Windows-1252
        const wchar_t* shown;
    } cases[] = {
        {"DMX", L"DMX"},
        {"\u20AC\u0178\u2026", L"\u20AC\u0178\u2026"},
        {"\u00C4\u00FF\u00A0", L"\u00C4\u00FF\u00A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        TearDown();
        handle = 0;
        dorvex::sim::Reset();
        std::string ecu = OlderEcuJson("HRVDM01");
        // The length 5 covers "DMX" with both quotes; the held text replaces the identification in
        // the ECU's description.
        ecu.replace(ecu.find("\"DMX\""), 5, std::string("\"") + c.held + "\"");
        WriteWorkshop(4, ecu);
        ASSERT_NE(Create(-1, 0), kTavloNoHandle);
        int pin = 14;
        m_channel = OpenChannel(handle, &pin, 0, 4, 0);
        ASSERT_NE(m_channel, 0);
        wchar_t diag[4], id[4], date[5];
        ASSERT_NE(QZSachnummerlesen(handle, &m_channel, diag, id, date), nullptr);
        EXPECT_STREQ(id, c.shown);
    }
}

TEST_F(TavloTest, PartNumberSubstitutedAndTooLong) {
    struct Case {
        const char* qz;
        BYTE substitute;
        const wchar_t* expected;
        const wchar_t* line;
    } cases[] = {
        {"0004461402", 1, L"0004460000",
         L"ACHTUNG: Die QZ-Sachnummer wird von der Applikation von 0004461402 nach 0004460000 umgesetzt!"},
        {"12345678901234567890123456789012", 0, L"----------",
         L"Die QZ-Sachnummer '12345678901234567890123456789012' ist zu lang."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qz);
        TearDown();
        handle = 0;
        dorvex::sim::Reset();
        // The length 10 is that of the part number 0004461402. The 32-character value overflows
        // the part number, which then reads as ten dashes.
        WriteWorkshop(4, OlderEcuJson("HRVDM01").replace(OlderEcuJson("HRVDM01").find("0004461402"), 10, c.qz));
        ASSERT_NE(Create(-1, c.substitute), kTavloNoHandle);
        int pin = 14;
        m_channel = OpenChannel(handle, &pin, 0, 4, 0);
        ASSERT_NE(m_channel, 0);
        wchar_t diag[4], id[4], date[5];
        EXPECT_EQ(*QZSachnummerlesen(handle, &m_channel, diag, id, date), CString(c.expected));
        // Every case gives a line, so each case checks its log line.
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << Dump();
        }
    }
}

TEST_F(TavloTest, ResetUnlocksThenSendsElevenEightyOne) {
    Open();
    CString name(L"HRVDM01"), service(L"FN_Reset_81h"), empty;
    EXPECT_TRUE(EcuReset(handle, &m_channel, L"11", L"81", &name, &service, &empty, &empty, &empty)) << Dump();
    EXPECT_TRUE(Logged(Lbl(L"SERVICE") + L"FN_Unlock"));
    // Only the reset request leaves as a raw message; the unlock goes as a service, by the check
    // above.
    EXPECT_EQ(Sent(), std::vector<std::wstring>{L"11 81 "});
    EXPECT_TRUE(Logged(Lbl(L"COMPLETE_MSG") + L"51 81 "));
}

TEST_F(TavloTest, ResetWhoseUnlockFailsSendsNoRequest) {
    Open();
    // The .mod file now names an unknown service for the unlock key 27.
    dir.write("Kestrin/Kestrin.mod", "[HRVDM01]\r\n27=FN_Unknown\r\n");
    CString name(L"HRVDM01"), service(L"FN_Reset_81h"), empty;
    EXPECT_FALSE(EcuReset(handle, &m_channel, L"11", L"81", &name, &service, &empty, &empty, &empty));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Logged(L"SERVICE NOT RUN FN_Unknown")) << Dump();
}

TEST_F(TavloTest, IgnitionFollowsTheCard) {
    dir.write("Data/Driver/Kestrin.drv", R"({ "interface": { "driverCodes": [4],
        "cards": [ {"id": 1, "ignition": ["on", "off"]} ] } })");
    Open();
    // A read of "on" gives 0; a read of "off" gives a value other than 0.
    EXPECT_EQ(CheckIgnition(handle, &m_channel), 0);
    EXPECT_NE(CheckIgnition(handle, &m_channel), 0);
}

namespace {
struct OtherFailure {};
// As fatal-error callbacks, these raise a plain C++ exception and a structured exception other
// than an access violation.
void ThrowOther(int32_t, int32_t, const char*, const char*, int32_t) { throw OtherFailure{}; }
void ThrowDivideByZero(int32_t, int32_t, const char*, const char*, int32_t) {
    throw win32::StructuredException{0xC0000094};
}
}  // namespace

// An access violation inside the runtime's ignition reads counts as ignition off; any other
// exception, another structured one included, passes on to the caller.
TEST_F(TavloTest, IgnitionReadsSurviveOnlyAnAccessViolation) {
    Open();
    for (const char* function : {"DorvexCardIgnitionState", "DorvexChannelCard"}) {
        SCOPED_TRACE(function);
        // The fault is injected once, for the next call of that runtime function only.
        dorvex::sim::InjectFault({.function = function, .kind = FaultKind::AccessViolation});
        // The access violation reads as ignition off, 1.
        EXPECT_EQ(CheckIgnition(handle, &m_channel), 1);
        EXPECT_EQ(CheckIgnition(handle, &m_channel), 0) << "the next read asks the card again";
    }
    for (DorvexFatalErrorCallback raise : {ThrowOther, ThrowDivideByZero}) {
        // The runtime hands a Fatal fault to this callback, whose exception must reach the caller
        // unchanged.
        DorvexSetFatalErrorCallback(raise);
        dorvex::sim::InjectFault({.function = "DorvexCardIgnitionState", .kind = FaultKind::Fatal});
        if (raise == ThrowOther) {
            EXPECT_THROW(CheckIgnition(handle, &m_channel), OtherFailure);
        } else {
            EXPECT_THROW(CheckIgnition(handle, &m_channel), win32::StructuredException);
        }
    }
}

TEST(TavloHex, ParseHexByte) {
    const std::pair<const wchar_t*, BYTE> cases[] = {
        {L"8", 0x08}, {L"ab", 0xAB}, {L"1G", 0x10}, {L"7F3", 0x7F}, {L"", 0x00}, {L"0a", 0x0A}};
    for (const auto& [text, value] : cases) EXPECT_EQ(CC25Com::ParseHexByte(text), value) << text;
}

TEST_F(TavloTest, StatusBytesAreDecodedInFourLines) {
    ASSERT_NE(Create(), kTavloNoHandle);
    struct Case {
        std::vector<BYTE> reply;
        std::vector<std::wstring> lines;
    } cases[] = {
        {{0x7F, 0x34, 0xFF},
         {L"InterfaceBord    : Parameter invalid                    [0x03]",
          L"InstrumentCluster: Parameter invalid                    [0x0C]",
          L"ControlBoard     : Parameter invalid                    [0x30]",
          L"Parameterization fails                                  [0xC0]"}},
        {{0x74, 0x00, 0x66},   // positive: status 0
         {L"InterfaceBord    : No error, parameterization well done [0x00]",
          L"InstrumentCluster: No error, parameterization well done [0x00]",
          L"ControlBoard     : No error, parameterization well done [0x00]",
          L"???                                                     [0x00]"}},
        {{0x7F, 0x34, 0x96},
         {L"InterfaceBord    : Distribution failed                  [0x02]",
          L"InstrumentCluster: Device not available                 [0x04]",
          L"ControlBoard     : ???                                  [0x10]",
          L"???                                                     [0x80]"}},
        {{0x7F, 0x34}, {L"Die Antwort konnte nicht ausgewertet werden."}},
    };
    for (const Case& c : cases) {
        // Only the lines this call adds are compared, since the log keeps those of earlier cases.
        const std::size_t before = Lines().size();
        Com().LogResponse(c.reply.data(), static_cast<int>(c.reply.size()));
        const auto lines = Lines();
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()), c.lines);
    }
}

// A log that runs out of memory on the lines that hold a text: it takes every other line
// into the test's log.
class LogRunningOutOn : public CStdioFile {
public:
    // The text picks the lines that raise; the log keeps a reference to the test's log, which must
    // outlive it.
    LogRunningOutOn(CStdioFile& kept, std::wstring text) : m_kept(kept), m_text(std::move(text)) {}
    void WriteString(LPCWSTR text) override {
        // The line that holds the text is never written: it raises std::bad_alloc, as if memory
        // ran out.
        if (std::wstring(text).find(m_text) != std::wstring::npos) throw std::bad_alloc();
        m_kept.WriteString(text);
    }
    void Flush() override { m_kept.Flush(); }

private:
    CStdioFile& m_kept;
    std::wstring m_text;
};

// Whatever is raised while a response is decoded stays in the method that decodes it, which
// logs its fatal error and carries on.
TEST_F(TavloTest, AnErrorWhileAResponseIsDecodedIsLoggedAsTheDecodersFatalError) {
    ASSERT_NE(Create(), kTavloNoHandle);
    struct Case {
        const char* what;
        std::vector<BYTE> reply;
        const wchar_t* raising;   // the text of the line whose writing raises
        std::vector<std::wstring> lines;
    } cases[] = {
        {"the second status line", {0x7F, 0x34, 0xFF}, L"InstrumentCluster",
         {L"InterfaceBord    : Parameter invalid                    [0x03]", L"Fatal-Error in: CC25Com::GetNRCCode()"}},
        {"the first status line", {0x74, 0x00, 0x66}, L"InterfaceBord", {L"Fatal-Error in: CC25Com::GetNRCCode()"}},
        {"the line of a short reply", {0x7F, 0x34}, L"Die Antwort konnte nicht",
         {L"Fatal-Error in: CC25Com::LogResponse()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Lines().size();
        LogRunningOutOn running(log, c.raising);
        Com().m_pLogFile = &running;
        bool result = false;
        // The result is true even when a line raises, because the decoding method catches the
        // exception itself.
        EXPECT_NO_THROW(result = Com().LogResponse(c.reply.data(), static_cast<int>(c.reply.size())));
        // The fixture's log is restored before anything that can fail, since running is destroyed
        // at the end of each iteration.
        Com().m_pLogFile = &log;
        EXPECT_TRUE(result);
        const auto lines = Lines();
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()), c.lines);
    }
    // A status byte decoded on its own.
    const std::size_t before = Lines().size();
    LogRunningOutOn running(log, L"ControlBoard");
    Com().m_pLogFile = &running;
    // 0x30 sets only bits 4 and 5, so the first two fields read 0x00. The third line,
    // ControlBoard, raises before it is written.
    EXPECT_TRUE(Com().GetNRCCode(0x30));
    Com().m_pLogFile = &log;
    const auto lines = Lines();
    EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()),
              (std::vector<std::wstring>{L"InterfaceBord    : No error, parameterization well done [0x00]",
                                         L"InstrumentCluster: No error, parameterization well done [0x00]",
                                         L"Fatal-Error in: CC25Com::GetNRCCode()"}));
}

TEST_F(TavloTest, ReplyIsCopiedOnlyAsFarAsTheBuffer) {
    // The length 7 is that of "51 81" with its quotes; the answer grows to eleven bytes.
    WriteWorkshop(4, OlderEcuJson("HRVDM01").replace(OlderEcuJson("HRVDM01").find("\"51 81\""), 7,
                                                       "\"51 81 01 02 03 04 05 06 07 08 09\""));
    Open();
    BYTE reply[8];
    // The 0xEE fill shows which bytes the call wrote.
    std::memset(reply, 0xEE, sizeof reply);
    int count = 0;
    const BYTE request[] = {0x11, 0x81};
    // The buffer's length is given as 7 of its 8 bytes.
    EXPECT_TRUE(Com().SendCollectionMessage(m_channel, request, 2, reply, 7, &count));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(reply[6], 0x05);
    // The eighth byte keeps its fill: nothing is written past the stated length.
    EXPECT_EQ(reply[7], 0xEE);
}

// The payload runs from the message's payload index to its end.
TEST_F(TavloTest, ReplyDataStartAtThePayloadIndex) {
    const std::string positive = R"({"kind": "complete", "data": "51 81"})";
    for (const auto& [start, expected] : std::vector<std::pair<int, std::wstring>>{
             {1, L"81 "}, {2, L""}, {0, L"51 81 "}}) {
        SCOPED_TRACE(start);
        TearDown();
        handle = 0;
        dorvex::sim::Reset();
        std::string ecu = OlderEcuJson("HRVDM01");
        ecu.replace(ecu.find(positive), positive.size(),
                    R"({"kind": "complete", "data": "51 81", "payloadStart": )" + std::to_string(start) + "}");
        WriteWorkshop(4, ecu);
        ResetLog();
        Open();
        const BYTE request[] = {0x11, 0x81};
        EXPECT_TRUE(Com().SendCollectionMessage(m_channel, request, 2));
        EXPECT_TRUE(Logged(Lbl(L"COMPLETE_MSG") + expected)) << Dump();
    }
}

// The cable check of the communication construct: only a first character "0" turns it off.
// The interface here has no cable, so a check refuses the construct.
TEST_F(TavloTest, CheckCableTurnsTheCheckOffOnlyWithALeadingZero) {
    struct Case {
        const char* line;   // of the [Dorvex] section
        bool opens;
    } cases[] = {
        {"", false}, {"CheckCable=\r\n", false}, {"CheckCable=1\r\n", false},
        {"CheckCable=0\r\n", true}, {"CheckCable=00\r\n", true}, {"CheckCable=0x\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Restart();
        WriteWorkshop(4, OlderEcuJson(), "HRVDM01", c.line);
        // The interface reports no cable, so a check that stays on refuses the construct.
        dir.write("Data/Driver/Kestrin.drv", R"({ "interface": { "driverCodes": [4], "cable": 0 } })");
        EXPECT_EQ(TryOpen() != 0, c.opens) << Dump();
        EXPECT_EQ(Logged(Lbl(L"RUNTIME ERROR") + L"no cable at the interface"), !c.opens);
        EXPECT_EQ(dorvex::sim::CommunicationConstructed(), c.opens);
        EXPECT_EQ(dorvex::sim::RuntimeConstructed(), c.opens) << "a refused construct destroys the runtime again";
    }
}

// The interface driver of the ini is looked up only when it names one of the runtime's parts
// (in any case); another name leaves the driver unset, which the runtime refuses.
TEST_F(TavloTest, DriverOfTheIniIsLookedUpOnlyWhenItNamesAPart) {
    struct Case {
        const char* driver;
        unsigned lookups;
        bool opens;
    } cases[] = {{"part_x", 1, true}, {"Part_Q", 0, false}, {"", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        Restart();
        WriteWorkshop();
        std::string ini = TempDir::read(dir / "Kestrin/Kestrin.ini");
        // The length 19 is that of "DORVEXDriver=Part_X".
        ini.replace(ini.find("DORVEXDriver=Part_X"), 19, std::string("DORVEXDriver=") + c.driver);
        dir.write("Kestrin/Kestrin.ini", ini);
        EXPECT_EQ(TryOpen() != 0, c.opens) << Dump();
        EXPECT_EQ(dorvex::sim::CallCount("DorvexDriverValue"), c.lookups);
        // The log names the driver as written in the ini, even one that names no part.
        EXPECT_TRUE(Logged(Lbl(L"DORVEX-Part") + win32::AnsiToWide(c.driver)));
        EXPECT_EQ(Logged(Lbl(L"RUNTIME ERROR") + L"no driver selected (driver value 0)"), !c.opens) << Dump();
    }
}

// A refused channel initialisation is tried once more with the other initialisation type, for
// its four error numbers only; every other refusal closes the channel at once.
TEST_F(TavloTest, ChannelInitialisationIsRetriedOnlyForItsFourErrors) {
    struct Case {
        std::uint16_t error;
        bool every;   // the retry is refused too
        unsigned inits;
        bool opens;
    } cases[] = {
        {2005, false, 2, true}, {2009, false, 2, true}, {2015, false, 2, true}, {2028, false, 2, true},
        {2010, false, 1, false}, {2009, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << (c.every ? " every time" : ""));
        Restart();
        WriteWorkshop();
        dorvex::sim::InjectFault({.function = "CMInitChannel", .everyCall = c.every, .kind = FaultKind::ChannelError,
                                  .number = c.error, .text = "no answer"});
        EXPECT_EQ(TryOpen() != 0, c.opens) << Dump();
        EXPECT_EQ(dorvex::sim::CallCount("CMInitChannel"), c.inits);
        // The channel counts as open only when the initialisation succeeded in the end.
        EXPECT_EQ(dorvex::sim::OpenChannelCount(), c.opens ? 1u : 0u);
        EXPECT_EQ(Logged(Lbl(L"CHANNEL ERROR") + L"no answer"), !c.opens);
    }
}

// A request whose answer cannot be collected fails, with the runtime's channel error when
// there is one.
TEST_F(TavloTest, MessageThatCannotBeCollectedFailsTheRequest) {
    Open();
    struct Case {
        const char* what;
        FaultKind kind;
        bool channelError;
    } cases[] = {{"no message", FaultKind::Nothing, false}, {"a channel error", FaultKind::ChannelError, true}};
    const BYTE request[] = {0x11, 0x81};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLog();
        // Both faults meet the collection of the answer: no message at all, or a channel error
        // numbered 2010.
        dorvex::sim::InjectFault({.function = "CCCollectMessage", .kind = c.kind, .number = 2010, .text = "no answer"});
        EXPECT_FALSE(Com().SendCollectionMessage(m_channel, request, 2));
        EXPECT_TRUE(Logged(L"Die Message konnte nicht gesendet werden.")) << Dump();
        EXPECT_EQ(Logged(Lbl(L"CHANNEL ERROR") + L"no answer"), c.channelError);
    }
    // The fault touched one request only.
    EXPECT_TRUE(Com().SendCollectionMessage(m_channel, request, 2)) << "the next request is answered again";
}

// An error that the runtime keeps in its global store while a message is collected or ended
// fails the request with its text in the log.
TEST_F(TavloTest, AGlobalErrorOfTheCollectionIsReported) {
    Open();
    struct Case {
        const char* what;
        std::vector<dorvex::sim::Fault> faults;
        bool unsent;   // "Die Message konnte nicht gesendet werden."
    } cases[] = {
        {"the end of an answered message",
         {{.function = "CCCollectMessageEnd", .kind = FaultKind::GlobalError, .number = 2011, .text = "not ended"}},
         false},
        {"the end after no message",
         {{.function = "CCCollectMessage", .kind = FaultKind::Nothing},
          {.function = "CCCollectMessageEnd", .kind = FaultKind::GlobalError, .number = 2011, .text = "not ended"}},
         true},
        {"no message, for a global error",
         {{.function = "CCCollectMessage", .kind = FaultKind::GlobalError, .number = 2011, .text = "not ended"}}, true},
    };
    const BYTE request[] = {0x11, 0x81};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLog();
        // The faults of one case are injected in order, one call each.
        for (const auto& fault : c.faults) dorvex::sim::InjectFault(fault);
        EXPECT_FALSE(Com().SendCollectionMessage(m_channel, request, 2));
        EXPECT_EQ(Logged(L"Die Message konnte nicht gesendet werden."), c.unsent) << Dump();
        EXPECT_TRUE(Logged(Lbl(L"RUNTIME ERROR") + L"not ended")) << Dump();
        // The global error is cleared: the next request is answered.
        EXPECT_TRUE(Com().SendCollectionMessage(m_channel, request, 2)) << "the next request is answered again";
    }
}

// A logged service writes its dump results and the unit of its first result; a negative
// answer fails it with its own line.
TEST_F(TavloTest, LoggedServiceWritesItsResults) {
    Open();
    struct Case {
        const wchar_t* service;
        bool done;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"FN_Dump", true, {Lbl(L"UP (3)") + L"0A 0B 0C ", L" "}},
        {L"FN_Pressure", true, {L"Unit: 2.500000 bar"}},
        {L"FN_Refused", false, {L"NEGATIVE CANCELLED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CString(c.service).str());
        const std::size_t before = Lines().size();
        // Seven bytes in and seven out, as the services take them.
        const BYTE zeros[7] = {};
        BYTE results[7] = {};
        EXPECT_EQ(Com().DoDiagServiceLogged(m_channel, c.service, zeros, 7, results, 7), c.done);
        const auto lines = Lines();
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()), c.lines);
    }
}

// A choice is set by its whole name, with case; a text that names none leaves the first.
TEST_F(TavloTest, ChoiceIsSetByItsExactName) {
    Open();
    const std::pair<const wchar_t*, std::uint8_t> cases[] = {
        {L"low", 1}, {L"high", 2}, {L"off", 0}, {L"HIGH", 0}, {L"hig", 0}, {L"", 0}};
    for (const auto& [text, choice] : cases) {
        SCOPED_TRACE(testing::Message() << CString(text).str());
        // The call returns 1 even when the text names no choice.
        EXPECT_EQ(Com().DoServiceWithReport(m_channel, L"FN_Level", text), 1) << Dump();
        const auto received = dorvex::sim::Received("HRVDM01");
        ASSERT_FALSE(received.empty());
        // The ECU receives A5 01 followed by the chosen value.
        EXPECT_EQ(received.back(), (std::vector<std::uint8_t>{0xA5, 0x01, choice}));
    }
}

// The .mod key of a raw service is its byte in upper-case hexadecimal without a leading zero;
// a key the section lacks runs the fallback service.
TEST_F(TavloTest, RawServiceLooksUpItsByteInTheModFile) {
    Open();
    dir.write("Kestrin/Kestrin.mod", "[HRVDM01]\r\nA=FN_Unlock\r\n7=FN_Open\r\n31=FN_Post\r\n");
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"0a", L"FN_Unlock"}, {L"0A", L"FN_Unlock"}, {L"a", L"FN_Unlock"}, {L"07", L"FN_Open"},
        {L"7", L"FN_Open"}, {L"31", L"FN_Post"}, {L"70", L"FN_Dump"}};
    for (const auto& [key, service] : cases) {
        SCOPED_TRACE(testing::Message() << CString(key).str());
        const std::size_t before = Lines().size();
        EXPECT_TRUE(Com().DoRawService(m_channel, key, L"HRVDM01", L"FN_Dump"));
        const auto lines = Lines();
        ASSERT_GT(lines.size(), before);
        EXPECT_EQ(lines.back(), Lbl(L"SERVICE") + service);
    }
}

namespace {

// The gate to the ECU: a stop refuses every request but those of a unit that has begun on the
// ECU, which go on to its end; a lost log line (the program's or the library's own) refuses at
// once, inside a unit as well. Every kind of request that leaves for the ECU: raw messages, the
// logged services and the services with inputs, each behind the gate at its own place.
TEST_F(TavloTest, TheGateLetsNothingChangeTheEcuOnceTheJobMayNoMore) {
    struct Case {
        const char* name;
        bool unitBegun;   // a request of an open unit left before the break
        bool stop;
        bool logLost;
        bool ownLineLost;
        bool sent;
    };
    // A stop lets the requests of a unit that has begun pass, while any lost log line refuses them
    // even inside such a unit. Each refused case sends nothing of any of the three kinds.
    const Case cases[] = {
        {"a whole job", false, false, false, false, true},
        {"a stop", false, true, false, false, false},
        {"a stop in a unit that has begun", true, true, false, false, true},
        {"a lost log line", false, false, true, false, false},
        {"a lost log line in a unit that has begun", true, false, true, false, false},
        {"a refused line of the library", false, false, false, true, false},
        {"a refused line of the library in a unit that has begun", true, false, false, true, false},
    };
    struct Request {
        const char* kind;
        const char* runtimeCall;   // the call that takes the request to the ECU
        std::function<bool()> send;
    };
    const BYTE request[] = {0x34, 0x50};
    const Request requests[] = {
        {"a raw message", "CCCachedSendCollectionMessage",
         [&] { return Com().SendCollectionMessage(m_channel, request, 2); }},
        {"a logged service", "DMDoDiagService",
         [&] {
             const BYTE zeros[7] = {};
             BYTE results[7] = {};
             return Com().DoDiagServiceLogged(m_channel, L"FN_Dump", zeros, 7, results, 7);
         }},
        {"a service with inputs", "DMDoDiagService",
         [&] { return Com().DoServiceWithReport(m_channel, L"FN_Level", L"low") == 1; }},
    };
    // The job state is lent to the library for the whole test and taken back at its end, so it
    // outlives each Restart.
    CJobState state;
    TavloLendJobState(&state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Open();
        {
            // The unit lives only for the block, so the unit below is a new one.
            CEcuUnit unit(Com());
            if (c.unitBegun) {
                // A first request leaves before the break, so the unit has begun on the ECU.
                ASSERT_TRUE(Com().SendCollectionMessage(m_channel, request, 2));
            }
            if (c.stop) state.AskStop();
            if (c.logLost) state.NoteLogLost();
            // This flags a line of the library's own log as lost.
            if (c.ownLineLost) Com().m_bLogLineLost = true;
            for (const Request& r : requests) {
                SCOPED_TRACE(r.kind);
                const unsigned before = dorvex::sim::CallCount(r.runtimeCall);
                const std::size_t received = dorvex::sim::Received("HRVDM01").size();
                EXPECT_EQ(r.send(), c.sent);
                // A refused request must not reach the runtime call that would take it to the ECU.
                EXPECT_EQ(dorvex::sim::CallCount(r.runtimeCall) - before, c.sent ? 1u : 0u);
                EXPECT_EQ(dorvex::sim::Received("HRVDM01").size() > received, c.sent);
            }
        }
        // A stop outlives the unit: the next unit's header does not leave.
        CEcuUnit next(Com());
        // Even in a case that let requests through inside the begun unit, the stop refuses the
        // next unit's first request.
        EXPECT_EQ(Com().SendCollectionMessage(m_channel, request, 2), !c.stop && !c.logLost && !c.ownLineLost);
        // The job state is shared across cases, so its stop and its lost log line must be cleared
        // before the next one.
        state.Reset();
    }
    // The library must not keep a pointer to the state, which ends with the test.
    TavloLendJobState(nullptr);
}

}  // namespace
