// Creating an ECU session from its property file, the file searches, the trace log's
// debug levels and the small helpers of the session.
#include <cstdarg>
#include <string>
#include <vector>

#include "afx/JobSecrets.h"
#include "win32/CodePage.h"

#include "BroskFixture.h"

// A plain use of the shared fixture with no helpers of its own.
class SessionTest : public BroskTest {};

TEST_F(SessionTest, FindsDriverGatewayAndDescriptionFilesWithoutRegardToCase) {
    // Only files with the extensions .gbf or .cbf in any letter case are picked up. The readme.txt
    // file, c.cbfx and the directory sub.cbf must all be passed over.
    dir.write("data/Treiber/DORVEX.DRV", DriverJson());
    dir.write("data/GBF/Gateway.GBF", "{}");
    dir.write("data/GBF/Second.gbf", "{}");
    dir.write("data/GBF/readme.txt", "");
    dir.write("data/CBF/a.cbf", kEcuJson);
    dir.write("data/CBF/B.CBF", R"({ "ecu": { "name": "CPC301T", "resources": [ {"pin": 6, "driverType": 4} ] } })");
    dir.write("data/CBF/c.cbfx", kEcuJson);
    std::filesystem::create_directories(dir / "data/CBF/sub.cbf");
    // The properties give the paths in lower case, with backslashes and in one case with quotes.
    // The session resolves them to the files as they are spelled on disk.
    WriteProperties("DriverPath=treiber\\dorvex.drv\r\ngbfFile=gbf\\*.gbf\r\ncbfPath=\"cbf\"\r\nDebugLevel=1\r\n",
                    "DORVEXDriver=part_x\r\n", "PIN=14\r\n");
    ASSERT_NE(CreateSession(), nullptr);

    const std::string data = (dir / "data").string();
    ASSERT_NE(session->DriverPath(), nullptr);
    EXPECT_EQ(std::string(session->DriverPath()), data + "/Treiber/DORVEX.DRV");
    EXPECT_EQ(session->GbfFiles(), (std::vector<std::string>{data + "/GBF/Gateway.GBF", data + "/GBF/Second.gbf"}));
    // The expected list puts a.cbf before B.CBF.
    EXPECT_EQ(session->CbfFiles(), (std::vector<std::string>{data + "/CBF/a.cbf", data + "/CBF/B.CBF"}));
    EXPECT_EQ(session->m_nGbfFileCount, 2);
    EXPECT_EQ(session->m_nCbfFileCount, 2);
    // The CBF list ends with a null entry right after its two files.
    EXPECT_EQ(session->CbfFileList()[2], nullptr);
    // The driver name part_x gives the same value as code 4 in the DriverNamesAndDebugSwitches
    // table.
    EXPECT_EQ(session->m_nDriverValue, DorvexDriverValue(4));
    EXPECT_NE(session->m_nDriverValue, 0);
    EXPECT_EQ(session->m_nPin, 14);
    EXPECT_EQ(session->m_sClassName, L"CSgCom25");
    EXPECT_EQ(session->m_bDorvexStarted, 0);

    const std::wstring wdata = (dir / "data").wstring();
    // Only the driver file and the GBF files are logged; the CBF files leave no line.
    const std::vector<std::wstring> expected{
        Time() + L":DRIVER " + wdata + L"/Treiber/DORVEX.DRV",
        Time() + L":GBF " + wdata + L"/GBF/Gateway.GBF",
        Time() + L":GBF " + wdata + L"/GBF/Second.gbf",
        // Not a thesaurus id: the text stands as it is.
        Time() + L":+1:@22410",
        Time() + L":+1:@22410",
    };
    EXPECT_EQ(LogLines(), expected);

    // The session's files are what the runtime is built with.
    EXPECT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error() << session->m_sLastDorvexErrorText.str();
    EXPECT_TRUE(dorvex::sim::RuntimeConstructed());
}

TEST_F(SessionTest, DriverNamesAndDebugSwitches) {
    struct Row {
        const char* driver;
        int code;   // 0: no driver value
    };
    // Names are matched without regard to letter case, since Part_D, PART_W and part_x all give
    // their codes. Part_Q and the empty name give no driver value.
    for (const Row& row : {Row{"Part_D", 2}, Row{"PART_W", 8}, Row{"part_x", 4}, Row{"Part_Y", 5}, Row{"Part_V", 10},
                           Row{"Part_Z", 11}, Row{"Part_J", 6}, Row{"Part_T", 9}, Row{"Part_Q", 0}, Row{"", 0}}) {
        SCOPED_TRACE(row.driver);
        WriteProperties("DebugLevel=1\r\n", std::string("DORVEXDriver=") + row.driver + "\r\n");
        ASSERT_NE(CreateSession(), nullptr);
        EXPECT_EQ(session->m_nDriverValue, row.code ? DorvexDriverValue(row.code) : 0);
        // The session is destroyed and its pointer cleared on each pass, so that no later step
        // uses the destroyed session.
        manager().DestroySgCom(session);
        session = nullptr;
    }
}

TEST_F(SessionTest, OnlyTheTextOneSwitchesTheRuntimeDebugOutputOn) {
    // runtimeLines stops the runtime, flushes the log and reads the whole log file as UTF-16LE.
    // The runtime's DorvexDestruct debug line shows whether its debug output was on.
    const auto runtimeLines = [this] {
        ClearLog();
        manager().DestroyDorvex(session, &log);
        log.Flush();
        return win32::Utf16leToWide(TempDir::read(dir / "brosk.log"));
    };
    // Neither "01" nor "yes" counts as switching the debug output on.
    StartSession(2, "EnableDORVEXDebug=01\r\nEnableDORVEXChannelDebug=yes\r\n");
    std::wstring text = runtimeLines();
    EXPECT_EQ(text.find(L"DorvexDestruct("), std::wstring::npos) << text;

    manager().DestroySgCom(session);
    session = nullptr;
    // The simulator is reset so that the second session starts a fresh runtime.
    dorvex::sim::Reset();
    StartSession(2, "EnableDORVEXDebug=1\r\n");
    // The runtime's debug lines reach the log through the manager, each with a line feed.
    text = runtimeLines();
    EXPECT_NE(text.find(L"DorvexDestruct("), std::wstring::npos) << text;
}

// Forwards a printf-style call to DebugOutput as a va_list. va_end must follow va_start before the
// function returns.
void RuntimeDebug(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    DebugOutput(format, args);
    va_end(args);
}

// A short first name leaves the words of the runtime's debug text (its functions' and their
// arguments' names, not the texts it was handed) and of the library's
// messages as they are; in the texts it was handed, the name is masked where it stands as a
// token of its own.
TEST_F(SessionTest, AShortSecretLeavesTheRuntimesAndTheLibrarysOwnWords) {
    // A secret is masked only where it stands as a token of its own. Hanna and Timon keep their
    // letters, Ann2 becomes ***2 and Tim becomes ***. Words such as Timeout and Channel, which
    // contain the secrets' letters, are left alone.
    afx::ForgetJobSecrets();
    afx::AddJobSecret(L"Ann");
    afx::AddJobSecret(L"Tim");
    const char* const trace = "CMSetChannelTimeout(channel=3 timeout=200 note=\"Hanna, Timon, Ann2, Tim\") = 1";
    RuntimeDebug("%s", trace);
    EXPECT_EQ(afx::MaskJobSecrets(win32::AnsiToWide(trace)),
              L"CMSetChannelTimeout(channel=3 timeout=200 note=\"Hanna, Timon, ***2, ***\") = 1");
    EXPECT_EQ(afx::MaskJobSecrets(L"Channel 2: unbekannt, Hanna, Ann"), L"Channel 2: unbekannt, Hanna, ***");
    // The secrets are forgotten again so that no later test masks these names.
    afx::ForgetJobSecrets();
}

TEST_F(SessionTest, MissingPropertyFileGivesAnEmptySessionThatLogsNothing) {
    // Without a property file the session still exists, but its lists are empty and terminated, it
    // has no driver value, and nothing is logged.
    ASSERT_NE(CreateSession(), nullptr);
    EXPECT_EQ(session->DriverPath(), nullptr);
    EXPECT_TRUE(session->GbfFiles().empty());
    EXPECT_EQ(session->GbfFileList()[0], nullptr);
    EXPECT_EQ(session->m_nDriverValue, 0);
    EXPECT_TRUE(LogLines().empty());
    // Destroying this session returns 0, and no log file is left open on the manager.
    EXPECT_EQ(manager().DestroySgCom(session), 0);
    session = nullptr;
    EXPECT_EQ(manager().m_pLogFile, nullptr);
}

TEST_F(SessionTest, TheDebugLevelChoosesLinesAndTheirForm) {
    struct Row {
        const char* level;
        std::vector<std::wstring> lines;
    };
    const std::wstring t = Time();
    // Levels 0 and 5 and a non-numeric level give no lines. Level 1 writes only level-1 lines, and
    // level 2 adds level 2. Level 3 prefixes the method and writes level 3 too, and level 4
    // prefixes the class as well. An empty text still writes "time:".
    const std::vector<Row> rows{
        {"0", {}},
        {"1", {t + L":eins", t + L":"}},
        {"2", {t + L":eins", t + L":", t + L":zwei"}},
        {"3", {t + L":M():eins", t + L":M():", t + L":M():zwei", t + L":M():drei"}},
        {"4", {t + L":C::M():eins", t + L":C::M():", t + L":C::M():zwei", t + L":C::M():drei"}},
        {"5", {}},
        {"zwei", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        WriteProperties(std::string("DebugLevel=") + row.level + "\r\n", "");
        ASSERT_NE(CreateSession(), nullptr);
        ClearLog();
        // TraceLog returns 1 even where the level writes nothing.
        EXPECT_EQ(session->TraceLog(1, L"C", L"M()", L"eins", &log), 1);
        EXPECT_EQ(session->TraceLog(1, L"C", L"M()", L"", &log), 1);
        EXPECT_EQ(session->TraceLog(2, L"C", L"M()", L"zwei", &log), 1);
        EXPECT_EQ(session->TraceLog(3, L"C", L"M()", L"drei", &log), 1);
        EXPECT_EQ(LogLines(), row.lines);
        manager().DestroySgCom(session);
        session = nullptr;
    }
}

TEST_F(SessionTest, TraceLogWithoutAnOpenLogReportsIt) {
    WriteProperties("DebugLevel=4\r\n", "");
    ASSERT_NE(CreateSession(), nullptr);
    // Both a null log and a closed log make TraceLog return 0.
    EXPECT_EQ(session->TraceLog(1, L"C", L"M()", L"x", nullptr), 0);
    log.Close();
    EXPECT_EQ(session->TraceLog(1, L"C", L"M()", L"x", &log), 0);
}

TEST_F(SessionTest, ErrorTextIsCutToFitItsBuffer) {
    WriteProperties("DebugLevel=0\r\n", "");
    ASSERT_NE(CreateSession(), nullptr);
    const std::wstring longText(5000, L'e');
    session->SetErrorText(longText);
    // The text is cut to one less than SG_ERROR_TEXT_CHARS, leaving room for the end. For example,
    // 5000 'e' characters keep only SG_ERROR_TEXT_CHARS - 1.
    EXPECT_EQ(Error(), longText.substr(0, SG_ERROR_TEXT_CHARS - 1));
}

TEST_F(SessionTest, CharacterFilters) {
    wchar_t word[] = L"Prüfung\x80\x81";
    // In a wchar_t array, ü and \x81 each become 'x', while \x80 is kept as it is.
    ReplaceNonAsciiChars(word);
    EXPECT_EQ(std::wstring(word), L"Prxfung\x80x");
    CString text(L"Prüfung\x80");
    // The CString filter puts '?' in place of ü and also keeps \x80.
    ReplaceNonAsciiInString(text);
    EXPECT_EQ(text.str(), L"Pr?fung\x80");
}

TEST_F(SessionTest, RepeatRecordMatchesTheLastRuntimeErrorNumber) {
    WriteProperties("DebugLevel=0\r\n", "");
    ASSERT_NE(CreateSession(), nullptr);
    session->m_nLastDorvexErrorNumber = 2142;
    RepeatRecord repeat;
    // A null record and a record with no tolerated errors both give 0.
    EXPECT_EQ(manager().CheckForRepeat(session, 0, nullptr), 0);
    EXPECT_EQ(manager().CheckForRepeat(session, 0, &repeat), 0);
    WORD first = 1025, second = 2142;
    // The list takes the addresses of two locals, and these live as long as repeat does here.
    repeat.m_ToleratedErrors.Add(&first);
    repeat.m_ToleratedErrors.Add(&second);
    // 2142 is in the list, so the last error counts as a repeat. Once the number becomes 7, it no
    // longer does.
    EXPECT_EQ(manager().CheckForRepeat(session, 0, &repeat), 1);
    session->m_nLastDorvexErrorNumber = 7;
    EXPECT_EQ(manager().CheckForRepeat(session, 0, &repeat), 0);
}
