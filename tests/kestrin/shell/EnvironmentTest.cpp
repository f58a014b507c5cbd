/*
 * Runs CKestrinApp::Environment on a prepared workshop and checks what it sets up: the paths on
 * theApp, the debug level, where the UTF-16 log goes and what it holds, and the temp folder. It
 * also checks the boxes, the log and the return value when a file, folder or setting is missing or
 * unusable. Each test edits the program or workshop ini through m_shop, then calls RunEnvironment,
 * which returns Environment's result (1 to go on, 0 to end) and keeps the boxes printed to stderr.
 * Tests that run the environment more than once call ResetApp before each run so that no state
 * carries over from the run before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "EnvironmentFixture.h"

namespace {

namespace fs = std::filesystem;

// The width of the tilde lines that frame level-1 log entries.
const std::wstring kSeparator(101, L'~');

class EnvironmentTest : public EnvironmentFixture {};

// The default workshop, untouched: every path member, the log and the temp folder are filled, no
// box appears, and the result is 1.
TEST_F(EnvironmentTest, SetsUpTheJobOnAWorkshop) {
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    const CKestrinApp& app = theApp;
    const fs::path program = m_shop.programFolder();
    EXPECT_EQ(app.m_sExePath, Wide(m_shop.programFile()));
    EXPECT_EQ(app.m_sAppIniPath, Wide(m_shop.programIni()));
    EXPECT_EQ(app.m_sProgramFolder, Wide(program));
    EXPECT_EQ(app.m_sVeldIniPath, Wide(m_shop.veldIni()));
    EXPECT_EQ(app.m_sWorkingDir, Wide(program));
    // Relative settings keep their ".." in the members, while the log lines below show the same
    // folders already collapsed (dataFolder/"Cbf").
    EXPECT_EQ(app.m_sCbfPath, Wide(program / "../Data/Cbf"));
    EXPECT_EQ(app.m_sCbfVariantPath, Wide(program / "../Data/Cbf_Variant"));
    EXPECT_EQ(app.m_sCcfPath, Wide(program / "../Data/Ccf"));
    EXPECT_EQ(app.m_sModFilePath, Wide(program / "Kestrin.mod"));
    EXPECT_EQ(app.m_sLogFilePath, Wide(program / "Kestrin.log"));
    // The flash data writes to the same file as the application, so both must hold one log path.
    EXPECT_EQ(app.m_FlashData.m_strLogFilePath, app.m_sLogFilePath);
    EXPECT_EQ(app.m_sTempPath, Wide(m_shop.tempRoot() / "Kestrin"));
    EXPECT_TRUE(fs::is_directory(m_shop.tempRoot() / "Kestrin"));
    EXPECT_NE(app.m_hThesaurus, 0);
    EXPECT_EQ(app.m_bWordalCreated, 1);
    EXPECT_EQ(app.m_nDebugLevel, 3);
    EXPECT_EQ(app.m_bLogByVeldIni, 0);
    EXPECT_EQ(app.m_bMhdCheck, 1);
    EXPECT_TRUE(app.m_LogFile.IsOpen());
    EXPECT_FALSE(BoxesShow(L"+---")) << m_boxes;

    const std::wstring log = OwnLog();
    EXPECT_EQ(log.rfind(L"Kestrin Protokoll (Kestrin)\r\n", 0), 0u) << log;
    // All of these appear at the default level 3: the level line, each configured path, the
    // separator before the call, and the call line carrying the full command line.
    for (const std::wstring& line :
         {std::wstring(L"\r\n--- Debug-Level: 3\r\n"), L"\r\n--- cbfPath: " + Wide(m_shop.dataFolder() / "Cbf") + L"\r\n",
          L"\r\n--- gbfFile: " + Wide(m_shop.dataFolder() / "Gbf/Kestrin.gbf") + L"\r\n",
          L"\r\n--- DriverPath: " + Wide(m_shop.dataFolder() / "Driver/Kestrin.drv") + L"\r\n",
          L":Environment():" + kSeparator + L"\r\n",
          L":Environment():--> Aufruf: " + std::wstring(kCommandLine) + L"\r\n"}) {
        EXPECT_TRUE(Holds(log, line)) << line << "\nin\n" << log;
    }
    // The "--- Environment() ---" heading belongs to level 4 only.
    EXPECT_FALSE(Holds(log, L"--- Environment() ---"));
}

struct DebugLevelCase {
    const char* name;
    const wchar_t* value;   // null: no key
    int level;
    friend void PrintTo(const DebugLevelCase& c, std::ostream* out) { *out << c.name; }
};

class DebugLevel : public EnvironmentFixture, public ::testing::WithParamInterface<DebugLevelCase> {};

// The level comes from the setting's first character. A missing or empty key gives 3, and "1", "2"
// and "4" give themselves. "0", "9" and a letter all give 4. For example, "23" gives level 2, so
// the log holds "--- Debug-Level: 2" but no path lines and no Environment() heading.
TEST_P(DebugLevel, ComesFromTheFirstDigitOfTheSetting) {
    m_shop.SetProgramSetting(L"FILES", L"DebugLevel", GetParam().value);
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    const int level = GetParam().level;
    EXPECT_EQ(theApp.m_nDebugLevel, level);
    const std::wstring log = OwnLog();
    EXPECT_EQ(Holds(log, L"--- Debug-Level: " + std::to_wstring(level) + L"\r\n"), level > 1) << log;
    EXPECT_EQ(Holds(log, L"--- Environment() ---\r\n"), level == 4) << log;
    EXPECT_EQ(Holds(log, L"--- cbfPath: "), level > 2) << log;
    // The call is a level-1 line: every level writes it.
    EXPECT_TRUE(Holds(log, L"--> Aufruf: ")) << log;
}

INSTANTIATE_TEST_SUITE_P(Settings, DebugLevel,
                         ::testing::Values(DebugLevelCase{"zero", L"0", 4}, DebugLevelCase{"nine", L"9", 4},
                                           DebugLevelCase{"missing", nullptr, 3}, DebugLevelCase{"empty", L"", 3},
                                           DebugLevelCase{"one", L"1", 1}, DebugLevelCase{"two", L"2", 2},
                                           DebugLevelCase{"four", L"4", 4}, DebugLevelCase{"letter", L"x", 4},
                                           DebugLevelCase{"two_digits", L"23", 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// With the three keys removed, the members fall back to Data beside the program folder, with no
// "Kestrin/.." in them. The existence check still reports cbfPath as the program folder plus "/",
// since an empty value resolves to that folder, so the result is 0.
TEST_F(EnvironmentTest, DescriptionFoldersDefaultToDataBesideTheProgramFolder) {
    for (const wchar_t* key : {L"cbfPath", L"cbfVarPath", L"ccfPath"}) m_shop.SetProgramSetting(L"FILES", key, nullptr);
    // The CBF folder is also one of the paths the job cannot do without.
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_EQ(theApp.m_sCbfPath, Wide(m_shop.root() / "Data/Cbf"));
    EXPECT_EQ(theApp.m_sCbfVariantPath, Wide(m_shop.root() / "Data/Cbf_Variant"));
    EXPECT_EQ(theApp.m_sCcfPath, Wide(m_shop.root() / "Data/Ccf"));
    const std::wstring text = L"\r\nDer Pfad aus der Programmeinstellung wurde nicht gefunden!\r\n\r\ncbfPath:\r\n" +
                              Wide(m_shop.programFolder()) + L"/";
    EXPECT_TRUE(Holds(OwnLog(), text + L"\r\n\r\n")) << OwnLog();
    EXPECT_TRUE(BoxesShow(L"| cbfPath:\n| " + Wide(m_shop.programFolder()) + L"/\n")) << m_boxes;
}

struct LogPlaceCase {
    const char* name;
    const wchar_t* loggingByVeld;   // [LOG] LoggingByHarvelInf; null: no key
    const char* logFile;            // [FILES] LogFile below the root; null: no key
    const char* expected;           // below the root
    friend void PrintTo(const LogPlaceCase& c, std::ostream* out) { *out << c.name; }
};

class LogPlace : public EnvironmentFixture, public ::testing::WithParamInterface<LogPlaceCase> {};

// Only "1" hands the log to the workshop ini; "ja" counts as 0. Otherwise a LogFile setting
// replaces the default Kestrin/Kestrin.log. m_bLogByVeldIni is 1 only in the workshop_ini case.
// Every log starts with the UTF-16 little-endian byte-order mark FF FE and holds the call line.
TEST_P(LogPlace, IsTheProgramsOwnUnlessTheWorkshopIniChoosesIt) {
    const LogPlaceCase& c = GetParam();
    m_shop.SetProgramSetting(L"LOG", L"LoggingByHarvelInf", c.loggingByVeld);
    if (c.logFile) m_shop.SetProgramSetting(L"FILES", L"LogFile", Wide(m_shop / c.logFile).c_str());
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    const fs::path expected = m_shop / c.expected;
    EXPECT_EQ(theApp.m_sLogFilePath, Wide(expected));
    EXPECT_EQ(theApp.m_bLogByVeldIni, std::string(c.name) == "workshop_ini" ? 1 : 0);
    EXPECT_EQ(TempDir::read(expected).compare(0, 2, "\xFF\xFE"), 0);
    EXPECT_TRUE(Holds(LogText(expected), L"--> Aufruf: "));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LogPlace,
    ::testing::Values(LogPlaceCase{"no_key", nullptr, nullptr, "Kestrin/Kestrin.log"},
                      LogPlaceCase{"zero", L"0", nullptr, "Kestrin/Kestrin.log"},
                      LogPlaceCase{"other_value", L"ja", nullptr, "Kestrin/Kestrin.log"},
                      LogPlaceCase{"own_log_file", L"0", "Veld/Log/Eigenes.log", "Veld/Log/Eigenes.log"},
                      LogPlaceCase{"workshop_ini", L"1", nullptr, "Veld/Log/Kestrin/Kestrin.log"}),
    [](const auto& param) { return std::string(param.param.name); });

// Under the workshop ini, LogFileFolder counts from the log root with its ".." resolved, so
// "Kestrin\..\Jobs\Heute" becomes Jobs/Heute and Kestrin is never made. LogFileName loses its
// quotes.
TEST_F(EnvironmentTest, WorkshopLogFolderIsCreatedBelowTheLogRoot) {
    m_shop.SetProgramSetting(L"LOG", L"LoggingByHarvelInf", L"1");
    m_shop.SetProgramSetting(L"LOG", L"LogFileFolder", L"Kestrin\\..\\Jobs\\Heute");
    m_shop.SetProgramSetting(L"LOG", L"LogFileName", L"\"Job.log\"");
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    EXPECT_EQ(theApp.m_sLogFolder, Wide(m_shop.logRoot() / "Jobs/Heute"));
    EXPECT_EQ(theApp.m_sLogFileName, L"Job.log");
    EXPECT_TRUE(fs::is_regular_file(m_shop.logRoot() / "Jobs/Heute/Job.log"));
    EXPECT_FALSE(fs::exists(m_shop.logRoot() / "Kestrin"));
}

// The first run's log, with an extra line written into it, must replace an existing Kestrin.old.
// The second log starts fresh: it has one byte-order mark at its start, none after that, and no
// line from the first run.
TEST_F(EnvironmentTest, SecondRunKeepsThePreviousLogAsOld) {
    m_shop.Write("Kestrin/Kestrin.old", "an older backup");
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    theApp.m_FlashData.WriteLog(&theApp.m_LogFile, 1, L"CKestrinApp", L"Test()", L"erster Lauf");
    const std::string first = TempDir::read(m_shop.programFolder() / "Kestrin.log");

    // ResetApp closes the first log before the second run.
    ResetApp();
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    EXPECT_EQ(TempDir::read(m_shop.programFolder() / "Kestrin.old"), first);
    const std::string second = TempDir::read(m_shop.programFolder() / "Kestrin.log");
    EXPECT_EQ(second.compare(0, 2, "\xFF\xFE"), 0);
    EXPECT_EQ(second.find("\xFF\xFE", 2), std::string::npos);
    EXPECT_FALSE(Holds(OwnLog(), L"erster Lauf"));
}

// The temp path counts from the temp root; "." and ".." are removed and the trailing backslash
// dropped, so only Jobs/Job1 is made.
TEST_F(EnvironmentTest, TempPathIsCreatedWithoutItsDotParts) {
    m_shop.SetProgramSetting(L"FILES", L"TempPath", L"Kestrin\\..\\Jobs\\.\\Job1\\");
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    EXPECT_EQ(theApp.m_sTempPath, Wide(m_shop.tempRoot() / "Jobs/Job1"));
    EXPECT_TRUE(fs::is_directory(m_shop.tempRoot() / "Jobs/Job1"));
    EXPECT_FALSE(fs::exists(m_shop.tempRoot() / "Kestrin"));
}

// Forty ".." parts climb above the file system's root whatever the temp root's depth. The box also
// appears in the log as "--- MessageBox:", so the log is already open at this point. No Outbox
// folder appears beside the program.
TEST_F(EnvironmentTest, TempPathAboveTheRootEndsTheEnvironmentWithoutAFolder) {
    std::wstring climb;
    for (int i = 0; i < 40; ++i) climb += L"..\\";
    m_shop.SetProgramSetting(L"FILES", L"TempPath", climb.c_str());
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"| CKestrinApp::CreateDirectories(): Der Gesamtpfad ergibt nach der Aufl\u00f6sung")) << m_boxes;
    const std::wstring log = OwnLog();
    EXPECT_TRUE(Holds(log, L"--- MessageBox: CKestrinApp::CreateDirectories(): Der Gesamtpfad")) << log;
    // The job ends before its configured files are checked and its call is logged.
    EXPECT_FALSE(Holds(log, L"--- cbfPath: ")) << log;
    EXPECT_FALSE(Holds(log, L"--> Aufruf: ")) << log;
    EXPECT_FALSE(fs::exists(m_shop.programFolder() / "Outbox"));
}

class ModFileBox : public EnvironmentFixture, public ::testing::WithParamInterface<const char*> {};

// With the mod file gone, a box names it and offers OK and Cancel, and ScopedOperator gives the
// answer. OK returns 1 and the run goes on to the call line. Cancel returns 0 and logs the
// operator's stop.
TEST_P(ModFileBox, LetsTheOperatorGoOnWithoutTheFileOrStop) {
    const bool cancel = std::string(GetParam()) == "cancel";
    fs::remove(m_shop.programFolder() / "Kestrin.mod");
    AnswerBoxesWith(GetParam());
    EXPECT_EQ(RunEnvironment(), cancel ? 0 : 1);

    const std::wstring path = Wide(m_shop.programFolder() / "Kestrin.mod");
    EXPECT_TRUE(BoxesShow(L"| Die Datei '" + path + L"' wurde nicht gefunden.\n| \n| ModFile:\n| " + path + L"\n+ [*OK*] [ Cancel ]"))
        << m_boxes;
    const std::wstring log = OwnLog();
    EXPECT_TRUE(Holds(log, L"\r\nDie Datei '" + path + L"' wurde nicht gefunden.\r\n\r\nModFile:\r\n" + path + L"\r\n\r\n"))
        << log;
    EXPECT_TRUE(Holds(log, cancel ? L"--- MessageBox -> Cancel\r\nAbbruch durch den Bediener.\r\n"
                                  : L"--- MessageBox -> OK\r\n"))
        << log;
    EXPECT_EQ(Holds(log, L"Abbruch durch den Bediener.\r\n"), cancel) << log;
    // Going on means the rest of the environment ran.
    EXPECT_EQ(Holds(log, L"--> Aufruf: "), !cancel) << log;
}

INSTANTIATE_TEST_SUITE_P(Answers, ModFileBox, ::testing::Values("ok", "cancel"));

// The test writes a one-line thesaurus beside the program, and its text fills the single box with
// "%1%" replaced by the ini's path. Exactly two '+' characters means one box frame, top and
// bottom. Nothing after this runs: no text library, no thesaurus handle, no log.
TEST_F(EnvironmentTest, MissingProgramIniEndsWithItsPathBeforeAnythingElse) {
    fs::remove(m_shop.programIni());
    std::ofstream(m_shop.programFolder() / "Kestrin.thes") << "64367\tDatei fehlt: %1%\n";
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"[Error] ---\n")) << m_boxes;
    // The text library is not there yet: the text comes from the thesaurus beside the program.
    EXPECT_TRUE(BoxesShow(L"| Datei fehlt: " + Wide(m_shop.programIni()) + L"\n")) << m_boxes;
    EXPECT_FALSE(BoxesShow(L"[Text ")) << m_boxes;
    EXPECT_TRUE(BoxesShow(L"| \n| " + Wide(m_shop.programIni()) + L"\n+ [*OK*]")) << m_boxes;
    EXPECT_EQ(std::count(m_boxes.begin(), m_boxes.end(), L'+'), 2) << "one box only:\n" << m_boxes;
    EXPECT_EQ(theApp.m_hThesaurus, 0);
    EXPECT_EQ(theApp.m_bWordalCreated, 0);
    EXPECT_FALSE(theApp.m_LogFile.IsOpen());
    EXPECT_FALSE(fs::exists(m_shop.programFolder() / "Kestrin.log"));
}

// Without the ini and the thesaurus, the box still names the ini's path, in a built-in German
// text.
TEST_F(EnvironmentTest, WithoutIniAndThesaurusTheMessageIsTheCataloguesGermanDefault) {
    fs::remove(m_shop.programIni());
    fs::remove(m_shop.programFolder() / "Kestrin.thes");
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"| Die Datei '" + Wide(m_shop.programIni()) + L"' wurde nicht gefunden.")) << m_boxes;
}

// Without the thesaurus, a box shows the path it looked for, and the run ends before the text
// library and the log exist.
TEST_F(EnvironmentTest, MissingThesaurusEndsBeforeTheLogAndNamesTheFile) {
    fs::remove(m_shop.programFolder() / "Kestrin.thes");
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"+--- Init Thesaurus ---\n| Unable to locate Thesaurus-database for current language.\n"
                          L"| Look for " + Wide(m_shop.programFolder() / "Kestrin.thes") + L"\n"))
        << m_boxes;
    EXPECT_EQ(theApp.m_bWordalCreated, 0);
    EXPECT_FALSE(fs::exists(m_shop.programFolder() / "Kestrin.log"));
}

// A missing workshop ini only shows a box naming its unresolved path, and the result stays 1.
TEST_F(EnvironmentTest, MissingWorkshopIniIsShownAndTheJobGoesOn) {
    fs::remove(m_shop.veldIni());
    EXPECT_EQ(RunEnvironment(), 1);
    EXPECT_TRUE(BoxesShow(L"| Die Datei '" + Wide(m_shop.programFolder() / "../Veld/VELD.INF") +
                          L"' konnte nicht gefunden werden\n"))
        << m_boxes;
}

struct UnwritableLogCase {
    const char* name;
    bool byWorkshopIni;
    friend void PrintTo(const UnwritableLogCase& c, std::ostream* out) { *out << c.name; }
};

class UnwritableLog : public EnvironmentFixture, public ::testing::WithParamInterface<UnwritableLogCase> {};

// A folder below a plain file cannot be made, whoever runs the test.
TEST_P(UnwritableLog, EndsWithTheLogPathAndNoReports) {
    m_shop.Write("file.txt", "a file, not a folder");
    const fs::path logFile = m_shop / "file.txt/sub/Kestrin.log";
    if (GetParam().byWorkshopIni) {
        m_shop.SetProgramSetting(L"LOG", L"LoggingByHarvelInf", L"1");
        m_shop.SetProgramSetting(L"LOG", L"LogFileFolder", L"sub");
        m_shop.SetVeldSetting(L"HARVEL", L"LOGPATH", Wide(m_shop / "file.txt").c_str());
    } else {
        m_shop.SetProgramSetting(L"FILES", L"LogFile", Wide(logFile).c_str());
    }
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"| Die Protokolldatei kann nicht geschrieben werden.\n")) << m_boxes;
    EXPECT_TRUE(BoxesShow(L"| Die Datei konnte nicht geöffnet werden:\n| Die Protokolldatei konnte nicht angelegt werden.\n"
                          L"| \n| Working Path:\n| " + Wide(m_shop.programFolder()) + L"\n| \n| LogFile:\n| " +
                          Wide(logFile) + L"\n"))
        << m_boxes;
    EXPECT_FALSE(theApp.m_LogFile.IsOpen());
    EXPECT_FALSE(fs::exists(m_shop.programFolder() / "Outbox"));
}

INSTANTIATE_TEST_SUITE_P(Settings, UnwritableLog,
                         ::testing::Values(UnwritableLogCase{"own_log", false}, UnwritableLogCase{"workshop_log", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The log folder cannot be created, so two boxes follow, and m_sReturnCode stays empty. The Outbox
// named by the setting still receives two reports, and exactly one of them carries the return code
// checked below.
TEST_F(EnvironmentTest, LogFolderAboveTheRootEndsTheJobWithItsReturnDocumentation) {
    m_shop.SetProgramSetting(L"LOG", L"LoggingByHarvelInf", L"1");
    std::wstring climb;
    for (int i = 0; i < 40; ++i) climb += L"..\\";
    m_shop.SetProgramSetting(L"LOG", L"LogFileFolder", climb.c_str());
    const fs::path outbox = m_shop / "Outbox";
    m_shop.SetProgramSetting(L"FennikHarvel", L"OutboxFolder", Wide(outbox).c_str());
    EXPECT_EQ(RunEnvironment(), 0);
    EXPECT_TRUE(BoxesShow(L"| Fehler bei 'CreateDirectories(&logFilePath, false)'\n")) << m_boxes;
    EXPECT_TRUE(BoxesShow(L"| Der LogFileName konnte nicht ermittelt werden.\n")) << m_boxes;
    EXPECT_EQ(theApp.m_sReturnCode, L"");

    const std::vector<std::string> reports = ReadReports(outbox);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& report) {
                                return report.find("<ReturnCode>020000003</ReturnCode>") != std::string::npos;
                            }),
              1);
}

// heading: the lines that stand in the message between its first sentence and the path; gbf's has
// an extra blank line.
struct MissingPathCase {
    const char* name;
    const wchar_t* key;
    const wchar_t* value;
    const wchar_t* heading;
    friend void PrintTo(const MissingPathCase& c, std::ostream* out) { *out << c.name; }
};

class MissingConfiguredPath : public EnvironmentFixture, public ::testing::WithParamInterface<MissingPathCase> {};

// From either start folder, the value counts from the program folder. The message shows that
// folder, "/" and the value with backslashes turned to slashes and ".." kept. The box answered OK
// appears in the log as one line, and the call is never logged.
TEST_P(MissingConfiguredPath, EndsWithTheSettingAndItsValue) {
    const MissingPathCase& c = GetParam();
    // From its own folder and from another one: the same path is missing.
    for (const fs::path& start : {m_shop.programFolder(), m_shop.root() / "Veld"}) {
        SCOPED_TRACE(start.string());
        ResetApp();
        fs::current_path(start);
        m_shop.SetProgramSetting(L"FILES", c.key, c.value);
        EXPECT_EQ(RunEnvironment(), 0);
        std::wstring native = c.value;
        std::replace(native.begin(), native.end(), L'\\', L'/');
        const std::wstring text = L"\r\nDer Pfad aus der Programmeinstellung wurde nicht gefunden!\r\n" +
                                  std::wstring(c.heading) + Wide(m_shop.programFolder()) + L"/" + native;
        const std::wstring log = OwnLog();
        EXPECT_TRUE(Holds(log, text + L"\r\n\r\n")) << log;
        // The box's text stands in the log as one line, its line ends shown.
        std::wstring boxLine = text;
        // Each CR and each LF becomes its own pilcrow, so "\r\n" shows as two.
        std::replace(boxLine.begin(), boxLine.end(), L'\r', L'\u00B6');
        std::replace(boxLine.begin(), boxLine.end(), L'\n', L'\u00B6');
        EXPECT_TRUE(Holds(log, L"--- MessageBox: " + boxLine + L"\r\n--- MessageBox -> OK\r\n")) << log;
        EXPECT_TRUE(BoxesShow(L"| " + Wide(m_shop.programFolder()) + L"/" + native + L"\n")) << m_boxes;
        EXPECT_FALSE(Holds(log, L"--> Aufruf: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MissingConfiguredPath,
    ::testing::Values(MissingPathCase{"cbf", L"cbfPath", L"..\\Data\\KeineCbf", L"\r\ncbfPath:\r\n"},
                      MissingPathCase{"gbf", L"gbfFile", L"..\\Data\\Gbf\\*.xyz", L"\r\n\r\ngbfFile:\r\n"},
                      MissingPathCase{"driver", L"DriverPath", L"..\\Data\\KeinTreiber", L"\r\nDriverPath:\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

struct StartedElsewhereCase {
    const char* name;
    const wchar_t* section;   // of the program ini
    const wchar_t* key;
    const wchar_t* value;
    CString CKestrinApp::*member;   // the path the setting gives; null: only checked to be there
    const char* expected;            // below the workshop's root
    friend void PrintTo(const StartedElsewhereCase& c, std::ostream* out) { *out << c.name; }
};

class StartedElsewhere : public EnvironmentFixture, public ::testing::WithParamInterface<StartedElsewhereCase> {};

// Wherever the program is started from, the relative paths of its settings count from the
// folders they belong to: the program folder, or the base of the workshop system's ini.
TEST_P(StartedElsewhere, RelativeSettingsCountFromTheirOwnFolders) {
    // There are four start folders, the file system's root among them. Each run must return 1
    // without a box, and relative settings keep their "..". The workshop setting names a folder,
    // and VELD.INF is added to it. gbf and driver are checked only by the run succeeding. The log
    // is read wherever m_sLogFilePath points.
    const StartedElsewhereCase& c = GetParam();
    m_shop.SetProgramSetting(c.section, c.key, c.value);
    for (const fs::path& start : {m_shop.root(), m_shop.root() / "Veld", m_shop.dataFolder() / "Cbf", fs::path("/")}) {
        SCOPED_TRACE(start.string());
        ResetApp();
        fs::current_path(start);
        ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
        EXPECT_FALSE(BoxesShow(L"+---")) << m_boxes;
        if (c.member) {
            EXPECT_EQ(theApp.*c.member, Wide(m_shop.root() / c.expected));
        }
        const std::wstring log = LogText(fs::path(theApp.m_sLogFilePath.str()));
        EXPECT_TRUE(Holds(log, L"--> Aufruf: ")) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StartedElsewhere,
    ::testing::Values(
        StartedElsewhereCase{"cbf", L"FILES", L"cbfPath", L"..\\Data\\Cbf", &CKestrinApp::m_sCbfPath, "Kestrin/../Data/Cbf"},
        StartedElsewhereCase{"ccf_forward", L"FILES", L"ccfPath", L"../Data/Ccf", &CKestrinApp::m_sCcfPath,
                             "Kestrin/../Data/Ccf"},
        StartedElsewhereCase{"gbf", L"FILES", L"gbfFile", L"..\\Data\\Gbf\\*.gbf", nullptr, ""},
        StartedElsewhereCase{"driver", L"FILES", L"DriverPath", L"..\\Data\\Driver\\*.drv", nullptr, ""},
        StartedElsewhereCase{"log", L"FILES", L"LogFile", L"Auftrag.log", &CKestrinApp::m_sLogFilePath,
                             "Kestrin/Auftrag.log"},
        StartedElsewhereCase{"mod", L"FILES", L"ModFile", L"Kestrin.mod", &CKestrinApp::m_sModFilePath,
                             "Kestrin/Kestrin.mod"},
        StartedElsewhereCase{"veld", L"Setting", L"PathToVeldHarvelInf", L"..\\Veld", &CKestrinApp::m_sVeldIniPath,
                             "Veld/VELD.INF"}),
    [](const auto& param) { return std::string(param.param.name); });

// "..\Data\Cbf*" matches only the Cbf and Cbf_Variant folders, so the gbf setting counts as
// missing and the result is 0. The level-1 log line quotes the pattern relative, with slashes,
// while the heading's path starts at the program folder.
TEST_F(EnvironmentTest, GbfPatternThatMatchesFoldersOnlyIsAsGoodAsMissing) {
    m_shop.SetProgramSetting(L"FILES", L"gbfFile", L"..\\Data\\Cbf*");
    EXPECT_EQ(RunEnvironment(), 0);
    const std::wstring log = OwnLog();
    // Framed by separator lines, at level 1.
    const std::wstring separator = L"Environment():" + kSeparator + L"\r\n";
    EXPECT_TRUE(Holds(WithoutTimes(log), separator + L"Environment():Die Datei '../Data/Cbf*' wurde nicht gefunden.\r\n" +
                                             separator))
        << log;
    EXPECT_TRUE(Holds(log, L"\r\n\r\ngbfFile:\r\n" + Wide(m_shop.programFolder()) + L"/../Data/Cbf*\r\n\r\n")) << log;
    EXPECT_TRUE(BoxesShow(L"| gbfFile:\n| " + Wide(m_shop.programFolder()) + L"/../Data/Cbf*\n")) << m_boxes;
    EXPECT_FALSE(Holds(log, L"--- gbfFile: "));
}

// Both files are logged in this order just before DriverPath. The folder Ordner.gbf matches the
// pattern but gets no line.
TEST_F(EnvironmentTest, EveryGbfFileThePatternMatchesIsLogged) {
    m_shop.Write("Data/Gbf/Zweite.GBF", "gbf\n");
    fs::create_directories(m_shop.dataFolder() / "Gbf/Ordner.gbf");
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    const std::wstring log = OwnLog();
    EXPECT_TRUE(Holds(log, L"--- gbfFile: " + Wide(m_shop.dataFolder() / "Gbf/Kestrin.gbf") + L"\r\n--- gbfFile: " +
                               Wide(m_shop.dataFolder() / "Gbf/Zweite.GBF") + L"\r\n--- DriverPath: "))
        << log;
}

struct MhdCase {
    const char* name;
    const wchar_t* value;   // null: no key
    const wchar_t* options;
    int check;
    friend void PrintTo(const MhdCase& c, std::ostream* out) { *out << c.name; }
};

class MhdCheck : public EnvironmentFixture, public ::testing::WithParamInterface<MhdCase> {};

// The options are appended to the command line that ResetApp set. A missing key leaves the check
// on even online. "0" turns it off. "1" or another value is on unless " -o:ONLINE" is given.
// "-o:ONLINE" glued to -i's value is not an option.
TEST_P(MhdCheck, IsOnUnlessSwitchedOffOrOnline) {
    m_shop.SetProgramSetting(L"FILES", L"MHD_Check", GetParam().value);
    theApp.m_lpCmdLine += GetParam().options;
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    EXPECT_EQ(theApp.m_bMhdCheck, GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Settings, MhdCheck,
                         ::testing::Values(MhdCase{"missing", nullptr, L"", 1}, MhdCase{"missing_online", nullptr, L" -o:ONLINE", 1},
                                           MhdCase{"off", L"0", L"", 0}, MhdCase{"on", L"1", L"", 1},
                                           MhdCase{"on_online", L"1", L" -o:ONLINE", 0},
                                           MhdCase{"other_online", L"ja", L" -o:ONLINE", 0},
                                           // As for every option: a marker inside another value is none.
                                           MhdCase{"online_inside_a_value", L"1", L" -i:FN-o:ONLINE", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// m_bTesting is set after the fixture's reset, so it holds for this run. It adds three boxes: two
// for the log folder logRoot/Kestrin (after GetPath and after CreateDirectories) and one for the
// temp path after it is made.
TEST_F(EnvironmentTest, TestingShowsTheLogAndTempFolders) {
    theApp.m_bTesting = 1;
    m_shop.SetProgramSetting(L"LOG", L"LoggingByHarvelInf", L"1");
    ASSERT_EQ(RunEnvironment(), 1) << m_boxes;
    const std::wstring folder = Wide(m_shop.logRoot() / "Kestrin");
    EXPECT_TRUE(BoxesShow(L"| CKestrinApp::Environment(): sLogFilePath nach GetPath()\n| >>> sLogFilePath: " + folder))
        << m_boxes;
    EXPECT_TRUE(BoxesShow(L"| CKestrinApp::Environment(): sLogFilePath nach CreateDirectories()\n| >>> sLogFilePath: " +
                          folder))
        << m_boxes;
    EXPECT_TRUE(BoxesShow(L"| CKestrinApp::Environment(): tempPath nach Verzeichnisanlage(....)\n| >>> tempPath: " +
                          Wide(m_shop.tempRoot() / "Kestrin")))
        << m_boxes;
}

}  // namespace
