// Whole runs of the built program in copies of the demo workshop whose files a careless
// workshop laid out: a vehicle's parameter list with a line cut, data-version folders and
// description files that only look alike, a .mod file or a backup of the log that cannot be
// written, and settings that name their files in other ways than the demo's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoJob.h"
#include "LoopbackBackend.h"
#include "ParaListFiles.h"
#include "ProgramRunFixture.h"
#include "Undeletable.h"
#include "win32/ProfileValue.h"

namespace {

constexpr const char* kFilesFin = "XQW66660123456789";

bool FilesHold(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

class WorkshopFilesRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        m_backend.Configure(Ws() / "Veld" / "VELD.INF");
        m_stateFolder.Set((Ws() / "Data" / "Cbf").c_str());
    }

    fs::path Ws() const { return m_dir / "ws"; }

    // A value of the program ini's [FILES] as it stands in the file.
    std::wstring ReadSetting(const wchar_t* key, const wchar_t* section = L"FILES") const {
        std::vector<wchar_t> value(1024, L'\0');
        GetPrivateProfileString(section, key, L"", value.data(), static_cast<DWORD>(value.size()),
                                Native(ProgramFolder() / "Kestrin.ini").c_str());
        return value.data();
    }
    fs::path StateFile() const { return Ws() / "Data" / "Cbf" / "MCM21T.state"; }

    // Everything a job left, so that the next one starts as the first did.
    void Clear() const {
        for (const fs::path& left : {StateFile(), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old"}) {
            fs::remove_all(left);
        }
    }

    // The job's code in its first report ("" for none); "(no report)" when none was sent.
    std::string FirstCode() const {
        const auto reports = Reports();
        return reports.empty() ? "(no report)" : ReportField(reports.front(), "ReturnCode");
    }

    // What the ECU keeps of the Engine domain's coding; empty when the job never changed it.
    std::string EngineCoding() const {
        if (!fs::exists(StateFile())) return {};
        return nlohmann::json::parse(TempDir::read(StateFile()))["dids"].value("010A", "");
    }

    // The job of the demo went well: the ECU has the coding of its data.
    void ExpectTheDemoCoding() const {
        const std::wstring log = Log();
        EXPECT_TRUE(FilesHold(log, L"RunDCFlashPara():ReturnCode:0")) << win32::WideToUtf8(log);
        EXPECT_EQ(FirstCode(), "");
        EXPECT_EQ(EngineCoding(), "20 00 5A 01");
    }

    // The job ended with the code before anything was changed on the ECU.
    void ExpectRefusedBeforeTheEcu(const std::string& code) const {
        EXPECT_EQ(FirstCode(), code) << win32::WideToUtf8(Log());
        EXPECT_FALSE(fs::exists(StateFile())) << TempDir::read(StateFile());
    }

    // Runs the job of the program folder (DC-flash or legacy) with one [FILES] setting written
    // as `key` = value, then puts back what `canonicalKey` held; the job's log.
    std::wstring RunWithSetting(const wchar_t* key, const wchar_t* canonicalKey, const std::wstring& value,
                                const wchar_t* section = L"FILES") {
        const std::wstring before = ReadSetting(canonicalKey, section);
        SetIni(section, key, value.c_str());
        Clear();
        fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
        const bool legacy = m_programFolder == "KestrinLegacy";
        Run(legacy ? kDemoLegacyJob : kDemoJob);
        SetIni(section, canonicalKey, before.empty() ? nullptr : before.c_str());
        return Log();
    }

    ScopedEnv m_stateFolder{"KESTRIN_ECU_STATE_FOLDER"};
    LoopbackBackend m_backend;
    std::unique_ptr<Undeletable> m_undeletable;
};

// The demo vehicle's parameter list with the first line given (a plain line), and the part
// numbers of the vehicle's other lines.
std::vector<std::string> ListWithFirstLine(const std::string& first) {
    const std::string fin = kFilesFin;
    return {first, fin + ":A0014479002:002", fin + ":A0014479003:002", fin + ":A0014479004:002",
            "XQW99990123456789:A0014479009:001"};
}

// A line of the job's FIN that the reader cannot take whole refuses the vehicle's list before
// the ECU is touched; lines of other vehicles, cut or not, are none of the job's business.
TEST_F(WorkshopFilesRun, ALineOfTheJobsFinThatIsCutRefusesTheListBeforeTheEcu) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        std::string cut;   // the line the log names; empty: the job goes well
    };
    const std::string fin = kFilesFin;
    const std::vector<Case> cases = {
        {"its ZGS cut by one character", ListWithFirstLine("=" + fin + "0000A0014479001 00"),
         fin + "0000A0014479001 00"},
        {"its part number cut", ListWithFirstLine("=" + fin + "0000A001447"), fin + "0000A001447"},
        {"the FIN alone", ListWithFirstLine("=" + fin), fin},
        {"a line of another vehicle cut",
         {"=XQW999901234567890000A001447", fin + ":A0014479001:002", fin + ":A0014479002:002",
          fin + ":A0014479003:002", fin + ":A0014479004:002"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        ChangeVehicleData([&c](const fs::path& content) { ASSERT_TRUE(WriteParaList(content / "0014464502.cod", c.list)); });
        EXPECT_EQ(Run(kDemoJob), 0);
        if (c.cut.empty()) {
            ExpectTheDemoCoding();
            continue;
        }
        ExpectRefusedBeforeTheEcu("020000011");
        const std::wstring log = Log();
        EXPECT_TRUE(FilesHold(log, L"Eine Zeile der FIN 'XQW66660123456789' in der Parameterliste ist kürzer als 36 "
                               L"Zeichen und kann nicht gelesen werden: " + win32::Utf8ToWide(c.cut)))
            << win32::WideToUtf8(log);
    }
}

// The data-version folder is the runtime's generation (major and minor version) with the
// highest revision, compared as versions; of two description files whose names differ only in
// case, the one the search chose is the one the runtime opens, with the coding file beside it.
TEST_F(WorkshopFilesRun, TheDescriptionFilesAreTheOnesTheSearchChose) {
    // A description that no runtime opens: the job fails wherever it is used.
    const std::string broken = "{ \"not\": \"a description\" }";
    struct Case {
        const char* name;
        std::function<void(const fs::path& content)> lay;
    };
    const std::vector<Case> cases = {
        {"7.0.8 beside 5.20.7 for the runtime 5.20.1",
         [&broken](const fs::path& content) {
             fs::create_directories(content / "7.0.8");
             std::ofstream(content / "7.0.8" / "MCM21T.cbf") << broken;
             std::ofstream(content / "7.0.8" / "MCM21T.ccf") << broken;
         }},
        {"5.2.9 and 4.30.9 beside 5.20.7",
         [&broken](const fs::path& content) {
             for (const char* folder : {"5.2.9", "4.30.9"}) {
                 fs::create_directories(content / folder);
                 std::ofstream(content / folder / "MCM21T.cbf") << broken;
                 std::ofstream(content / folder / "MCM21T.ccf") << broken;
             }
         }},
        {"a twin of each file whose name differs only in case",
         [&broken](const fs::path& content) {
             std::ofstream(content / "5.20.7" / "mcm21t.cbf") << broken;
             std::ofstream(content / "5.20.7" / "mcm21t.ccf") << broken;
         }},
        // Folders that the patterns match are no description files.
        {"folders named like description and coding files",
         [](const fs::path& content) {
             for (const char* folder : {"A.cbf", "A.ccf"}) {
                 fs::create_directories(content / "5.20.7" / folder);
                 std::ofstream(content / "5.20.7" / folder / "Notiz.txt") << "laid out by the workshop";
             }
         }},
        {"a twin of the description file and a coding file of another name",
         [&broken](const fs::path& content) {
             std::ofstream(content / "5.20.7" / "mcm21t.cbf") << broken;
             std::ofstream(content / "5.20.7" / "A.ccf") << broken;
         }},
        // The coding file of the description is found by its name in any letters, before a
        // coding file of another name that comes first in the folder.
        {"the coding file's name in capitals beside a coding file of another name",
         [&broken](const fs::path& content) {
             fs::rename(content / "5.20.7" / "MCM21T.ccf", content / "5.20.7" / "MCM21T.CCF");
             std::ofstream(content / "5.20.7" / "A.ccf") << broken;
         }},
        {"the description's name in small letters, its coding file's in capitals",
         [&broken](const fs::path& content) {
             fs::rename(content / "5.20.7" / "MCM21T.cbf", content / "5.20.7" / "mcm21t.cbf");
             fs::rename(content / "5.20.7" / "MCM21T.ccf", content / "5.20.7" / "Mcm21T.cCf");
             std::ofstream(content / "5.20.7" / "A.ccf") << broken;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        ChangeVehicleData(c.lay);
        EXPECT_EQ(Run(kDemoJob), 0);
        ExpectTheDemoCoding();
    }
}

// What the start-up accepts of the runtime's files, the job takes, on both roads: absolute
// and relative settings, written as a Windows ini writes them or not; what it would not find
// (a folder for the driver, a file for the description folder) stops the start-up.
TEST_F(WorkshopFilesRun, WhatTheStartUpAcceptsOfTheRuntimesFilesTheJobUses) {
    struct Case {
        const char* name;
        const char* programFolder;   // DC-flash or legacy
        const wchar_t* key;
        std::string value;           // "@" stands for the workshop's folder
        std::wstring used;           // a line of the job's log, "@" for the workshop's folder; empty: refused
    };
    const std::vector<Case> cases = {
        {"an absolute driver pattern", "Kestrin", L"DriverPath", "@/Data/Driver/*.drv",
         L"Treiberpfad: @/Data/Driver/Kestrin.drv"},
        {"an absolute driver pattern with backslashes", "Kestrin", L"DriverPath", "@\\Data\\Driver\\*.drv",
         L"Treiberpfad: @/Data/Driver/Kestrin.drv"},
        {"an absolute driver file", "Kestrin", L"DriverPath", "@/Data/Driver/Kestrin.drv",
         L"Treiberpfad: @/Data/Driver/Kestrin.drv"},
        {"an absolute gateway pattern", "Kestrin", L"gbfFile", "@/Data/Gbf/*.gbf", L"GBF-Datei: @/Data/Gbf/Kestrin.gbf"},
        // Data/Gbf holds a folder too (below): the pattern's files are the gateway descriptions.
        {"a gateway pattern that matches a folder too", "Kestrin", L"gbfFile", "..\\Data\\Gbf\\*",
         L"GBF-Datei: @/Data/Gbf/Kestrin.gbf\r\n"},
        // The session logs each description file it found, without its name.
        {"an absolute description folder", "Kestrin", L"cbfPath", "@/Data/Cbf", L"Get_CBF_Files():"},
        // The file search takes no name that ends in a separator, as the platform's own does.
        {"a description folder with a closing backslash", "Kestrin", L"cbfPath", "..\\Data\\Cbf\\", L""},
        {"a driver folder", "Kestrin", L"DriverPath", "..\\Data\\Driver", L""},
        {"an absolute driver folder", "Kestrin", L"DriverPath", "@/Data/Driver", L""},
        {"a description file for the description folder", "Kestrin", L"cbfPath", "..\\Data\\Cbf\\HRVDM01.cbf", L""},
        {"an absolute driver pattern of the legacy job", "KestrinLegacy", L"DriverPath", "@/Data/DriverLegacy/*.drv",
         L"@/Data/DriverLegacy/Kestrin.drv"},
        {"an absolute description folder of the legacy job", "KestrinLegacy", L"cbfPath", "@/Data/Cbf",
         L"@/Data/Cbf/HRVDM01.cbf"},
        {"a driver folder of the legacy job", "KestrinLegacy", L"DriverPath", "..\\Data\\DriverLegacy", L""},
    };
    const std::wstring ws = Native(Ws());
    const auto inWorkshop = [&ws](std::wstring text) {
        for (auto at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at + ws.size())) {
            text.replace(at, 1, ws);
        }
        return text;
    };
    fs::create_directories(Ws() / "Data" / "Gbf" / "Alt.gbf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_programFolder = c.programFolder;
        const std::wstring before = ReadSetting(c.key);
        SetIni(L"FILES", c.key, inWorkshop(win32::Utf8ToWide(c.value)).c_str());
        Clear();
        fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
        const std::vector<std::wstring> job =
            m_programFolder == "Kestrin" ? kDemoJob : kDemoLegacyJob;
        Run(job);
        const std::wstring log = Log();
        SetIni(L"FILES", c.key, before.c_str());
        if (c.used.empty()) {
            EXPECT_TRUE(FilesHold(log, L"Der Pfad aus der Programmeinstellung wurde nicht gefunden!")) << win32::WideToUtf8(log);
            EXPECT_FALSE(FilesHold(log, L"Aufruf: ")) << "the job never started";
            EXPECT_FALSE(fs::exists(StateFile()));
            EXPECT_FALSE(fs::exists(Ws() / "Data" / "Cbf" / "HRVDM01.state"));
            continue;
        }
        EXPECT_TRUE(FilesHold(log, inWorkshop(c.used))) << win32::WideToUtf8(log);
        EXPECT_TRUE(FilesHold(log, L"ReturnCode:0")) << win32::WideToUtf8(log);
        EXPECT_EQ(FirstCode(), "");
    }
}

// A path setting as long as the download library reads it is the legacy job's; one character
// more, which the library would open cut, is refused by the start-up before the ECU, as is a
// DebugLevel whose cut gives another level. A setting cut where nothing decides on it is the
// job's. The DC-flash road's library reads the whole value.
TEST_F(WorkshopFilesRun, ALegacySettingLongerThanTheLibraryReadsIsRefusedAtTheStart) {
    // The same folder, spelled with as many "\\." as the length asks.
    const auto spelled = [](const std::wstring& head, const std::wstring& tail, std::size_t length) {
        std::wstring value = head;
        while (value.size() + tail.size() + 2 <= length) value += L"\\.";
        if (value.size() + tail.size() < length) value += L"\\";
        value += tail;
        return value;
    };
    struct Case {
        const char* programFolder;
        const wchar_t* key;
        std::wstring value;
        bool taken;
        const wchar_t* section = L"FILES";
    };
    const std::vector<Case> cases = {
        // the library would read "0000000", the level 0
        {"KestrinLegacy", L"DebugLevel", L"00000004", false},
        // read as "4 ; ver", the level 4 as whole: nothing it decides is cut
        {"KestrinLegacy", L"DebugLevel", L"4 ; verbose", true},
        // only the first character counts
        {"KestrinLegacy", L"CheckCable", std::wstring(80, L'0'), true, L"Dorvex"},
        {"KestrinLegacy", L"cbfPath", spelled(L"..\\Data", L"\\Cbf", 79), true},
        {"KestrinLegacy", L"cbfPath", spelled(L"..\\Data", L"\\Cbf", 80), false},
        {"KestrinLegacy", L"DriverPath", spelled(L"..\\Data", L"\\DriverLegacy\\*.drv", 81), false},
        {"KestrinLegacy", L"gbfFile", spelled(L"..\\Data", L"\\Gbf\\*.gbf", 200), false},
        {"Kestrin", L"cbfPath", spelled(L"..\\Data", L"\\Cbf", 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.value));
        m_programFolder = c.programFolder;
        const std::wstring log = RunWithSetting(c.key, c.key, c.value, c.section);
        if (c.taken) {
            EXPECT_TRUE(FilesHold(log, L"ReturnCode:0")) << win32::WideToUtf8(log);
            EXPECT_EQ(FirstCode(), "");
            continue;
        }
        const int limit = std::wstring(c.key) == L"DebugLevel" ? 7 : 79;
        EXPECT_TRUE(FilesHold(log, L"Der Wert ist länger als die " + std::to_wstring(limit) +
                                   L" Zeichen, die die Download-Bibliothek liest!"))
            << win32::WideToUtf8(log);
        EXPECT_FALSE(FilesHold(log, L"Aufruf: ")) << "the job never started";
        EXPECT_FALSE(fs::exists(Ws() / "Data" / "Cbf" / "HRVDM01.state"));
    }
}

// A setting written in a way that the program's ini readers take differently (the key in other
// letters, the value in quotes): the job uses what the start-up accepted, or the start-up
// refuses it before the ECU.
TEST_F(WorkshopFilesRun, ASettingWrittenInAnotherFormIsTakenAsTheStartUpAcceptedIt) {
    struct Case {
        const char* name;
        const char* programFolder;
        const wchar_t* key;           // as the ini spells it
        const wchar_t* canonicalKey;
        std::wstring value;
        std::wstring used;            // a line of the job's log; empty: refused by the start-up
    };
    const std::vector<Case> cases = {
        {"the driver's key in small letters", "Kestrin", L"driverpath", L"DriverPath", L"..\\Data\\Driver\\*.drv", L""},
        {"the description folder's key in capitals", "Kestrin", L"CBFPATH", L"cbfPath", L"..\\Data\\Cbf", L""},
        {"the driver in single quotes", "Kestrin", L"DriverPath", L"DriverPath", L"'..\\Data\\Driver\\*.drv'", L""},
        {"the gateway pattern in double quotes", "Kestrin", L"gbfFile", L"gbfFile", L"\"..\\Data\\Gbf\\*.gbf\"",
         L"GBF-Datei: @/Data/Gbf/Kestrin.gbf"},
        // The legacy download library reads the ini as the profile API does.
        {"the driver's key in small letters for the legacy job", "KestrinLegacy", L"driverpath", L"DriverPath",
         L"..\\Data\\DriverLegacy\\*.drv", L"@/Data/DriverLegacy/Kestrin.drv"},
        {"the driver in single quotes for the legacy job", "KestrinLegacy", L"DriverPath", L"DriverPath",
         L"'..\\Data\\DriverLegacy\\*.drv'", L"@/Data/DriverLegacy/Kestrin.drv"},
    };
    const std::wstring ws = Native(Ws());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_programFolder = c.programFolder;
        const std::wstring log = RunWithSetting(c.key, c.canonicalKey, c.value);
        if (c.used.empty()) {
            EXPECT_TRUE(FilesHold(log, L"Der Pfad aus der Programmeinstellung wurde nicht gefunden!")) << win32::WideToUtf8(log);
            EXPECT_FALSE(FilesHold(log, L"Aufruf: ")) << "the job never started";
            EXPECT_FALSE(fs::exists(StateFile()));
            continue;
        }
        std::wstring used = c.used;
        used.replace(used.find(L'@'), 1, ws);
        EXPECT_TRUE(FilesHold(log, used)) << win32::WideToUtf8(log);
        EXPECT_TRUE(FilesHold(log, L"ReturnCode:0")) << win32::WideToUtf8(log);
        EXPECT_EQ(FirstCode(), "");
    }
}

// The workshop system's ini chooses the log's root: a plain relative root lies below the program
// folder, one that starts with "." beside the workshop system's ini, an absolute one where it
// says; the outbox of the reports lies beside the log. Wherever the program was started from.
TEST_F(WorkshopFilesRun, TheLogRootOfTheWorkshopSystemsIniLiesWhereItsFormSays) {
    struct Case {
        std::string root;     // LOGPATH; "@" for the workshop's folder
        const char* folder;   // of the log, below the workshop
    };
    const std::vector<Case> cases = {
        {"Log", "Kestrin/Log/Kestrin"},
        {"Log\\Auftrag", "Kestrin/Log/Auftrag/Kestrin"},
        {".\\Log", "Veld/Log/Kestrin"},
        {"..\\Veld\\Protokolle", "Veld/Protokolle/Kestrin"},
        {"@\\Protokolle", "Protokolle/Kestrin"},
    };
    SetIni(L"LOG", L"LoggingByHarvelInf", L"1");
    for (const Case& c : cases) {
        for (const fs::path& start : {ProgramFolder(), fs::path("/")}) {
            SCOPED_TRACE(c.root + " started from " + start.string());
            std::string root = c.root;
            if (root[0] == '@') root = Ws().string() + root.substr(1);
            WritePrivateProfileString(L"HARVEL", L"LOGPATH", win32::Utf8ToWide(root).c_str(),
                                      Native(Ws() / "Veld" / "VELD.INF").c_str());
            Clear();
            const fs::path folder = Ws() / c.folder;
            fs::remove_all(folder);
            EXPECT_EQ(Run(kDemoJob, start), 0);
            const std::wstring log = ReadLogText(folder / "Kestrin.log");
            EXPECT_TRUE(FilesHold(log, L"RunDCFlashPara():ReturnCode:0")) << win32::WideToUtf8(log);
            EXPECT_EQ(ReadReports(folder / "Outbox").size(), 2u);
            fs::remove_all(folder);
        }
    }
}

// A special service of the command line that cannot be written into the .mod file ends the job
// before the ECU, with its message and 020000003: the download would otherwise open the group
// with the service the file still names.
TEST_F(WorkshopFilesRun, AModEntryThatCannotBeWrittenEndsTheJobBeforeTheEcu) {
    struct Case {
        const char* name;
        const char* programFolder;
        std::function<bool(const fs::path& mod)> lay;   // false: the case cannot be laid out here
        bool fullDisk = false;                          // the job's files take no more than the .mod holds
    };
    const std::vector<Case> cases = {
        {"a read-only .mod file of the legacy job", "KestrinLegacy",
         [](const fs::path& mod) {
             fs::permissions(mod, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return true;
         }},
        {"a read-only .mod file of the DC-flash job", "Kestrin",
         [](const fs::path& mod) {
             fs::permissions(mod, fs::perms::owner_read);
             return true;
         }},
        {"a folder in the .mod file's place", "KestrinLegacy",
         [](const fs::path& mod) {
             fs::remove(mod);
             fs::create_directories(mod / "Kestrin.mod");
             return true;
         }},
        {"an immutable .mod file", "KestrinLegacy",
         [this](const fs::path& mod) {
             m_undeletable = std::make_unique<Undeletable>(mod);
             return m_undeletable->held();
         }},
        // The .mod file filled to a size the disk takes no more than: the entry does not fit.
        {"a full disk", "KestrinLegacy",
         [](const fs::path& mod) {
             std::ofstream out(mod, std::ios::binary | std::ios::app);
             for (int i = 0; i < 4096; ++i) out << "; " << std::string(60, '-') << "\r\n";
             return true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_programFolder = c.programFolder;
        const fs::path mod = ProgramFolder() / "Kestrin.mod";
        const std::string kept = TempDir::read(mod);
        Clear();
        fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
        if (!c.lay(mod)) {
            std::cout << "[  SKIPPED ] " << c.name << ": cannot be laid out here\n";
            continue;
        }
        const std::string before = fs::is_regular_file(mod) ? TempDir::read(mod) : std::string();
        const bool legacy = m_programFolder == "KestrinLegacy";
        std::vector<std::wstring> job =
            legacy ? kDemoLegacyJob : kDemoJob;
        // A new entry: the file grows by its line.
        job.push_back(L"-m:5a=FN_Post");
        if (c.fullDisk) {
            RunLimited(fs::file_size(mod) + 4, job);
        } else {
            EXPECT_EQ(Run(job), 0);
        }
        m_undeletable.reset();
        const std::wstring log = Log();
        const std::wstring section = legacy ? L"HRVDM01" : L"MCM21T";
        EXPECT_TRUE(FilesHold(log, L"Der Eintrag '5A=FN_Post' der Sektion [" + section + L"] konnte nicht in die Datei '" +
                                   Native(mod) + L"' geschrieben werden: "))
            << win32::WideToUtf8(log);
        EXPECT_FALSE(FilesHold(log, L"Set Special-ID-Mode")) << win32::WideToUtf8(log);
        EXPECT_EQ(FirstCode(), "020000003");
        EXPECT_FALSE(fs::exists(StateFile()));
        EXPECT_FALSE(fs::exists(Ws() / "Data" / "Cbf" / "HRVDM01.state"));
        if (!before.empty()) {
            EXPECT_EQ(TempDir::read(mod), before);
        }
        fs::remove_all(mod);
        std::ofstream(mod, std::ios::binary) << kept;
    }
}

// A .mod file that the workshop keeps read-only needs no write where it names the service the
// job asks for already: the job goes on as with a file it could write.
TEST_F(WorkshopFilesRun, AModEntryThatStandsAlreadyNeedsNoWrite) {
    m_programFolder = "KestrinLegacy";
    const fs::path mod = ProgramFolder() / "Kestrin.mod";
    const std::string kept = TempDir::read(mod);
    Clear();
    fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
    ASSERT_TRUE(WritePrivateProfileString(L"HRVDM01", L"5A", L"FN_Post", Native(mod).c_str()));
    fs::permissions(mod, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = TempDir::read(mod);
    std::vector<std::wstring> job = kDemoLegacyJob;
    job.push_back(L"-m:5a=FN_Post");
    EXPECT_EQ(Run(job), 0);
    const std::wstring log = Log();
    EXPECT_TRUE(FilesHold(log, L"Set Special-ID-Mode: 5A=FN_Post")) << win32::WideToUtf8(log);
    EXPECT_TRUE(FilesHold(log, L"ReturnCode:0")) << win32::WideToUtf8(log);
    EXPECT_EQ(FirstCode(), "");
    EXPECT_EQ(TempDir::read(mod), before);
    fs::permissions(mod, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(mod, std::ios::binary | std::ios::trunc) << kept;
}

// The previous job's log is never lost: where its backup cannot be replaced it is kept at a
// second name and the new log says so; where neither name takes it, the job does not start and
// the previous log stays as it was.
TEST_F(WorkshopFilesRun, ThePreviousLogIsKeptWhenItsBackupCannotBeReplaced) {
    struct Case {
        const char* name;
        std::function<bool()> lay;   // false: the case cannot be laid out here
        const char* keptAt;          // where the previous log is after the job
        std::string code;            // of the first report
    };
    const fs::path folder = ProgramFolder();
    const std::vector<Case> cases = {
        {"a folder named Kestrin.old",
         [&folder] { fs::create_directories(folder / "Kestrin.old" / "Notizen"); return true; }, "Kestrin.old.1", ""},
        {"an immutable Kestrin.old",
         [this, &folder] {
             std::ofstream(folder / "Kestrin.old") << "kept by the workshop";
             m_undeletable = std::make_unique<Undeletable>(folder / "Kestrin.old");
             return m_undeletable->held();
         },
         "Kestrin.old.1", ""},
        {"folders named Kestrin.old and Kestrin.old.1",
         [&folder] {
             fs::create_directories(folder / "Kestrin.old" / "Notizen");
             fs::create_directories(folder / "Kestrin.old.1" / "Notizen");
             return true;
         },
         "Kestrin.log", "020000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        fs::remove_all(folder / "Kestrin.old.1");
        if (!c.lay()) {
            std::cout << "[  SKIPPED ] " << c.name << ": cannot be laid out here\n";
            continue;
        }
        // The previous job's log.
        EXPECT_EQ(Run(kDemoJob), 0);
        const std::string previous = TempDir::read(folder / "Kestrin.log");
        ASSERT_FALSE(previous.empty());
        fs::remove_all(folder / "Outbox");
        fs::remove(StateFile());

        EXPECT_EQ(Run(kDemoJob), 0);
        m_undeletable.reset();
        EXPECT_EQ(TempDir::read(folder / c.keptAt), previous);
        EXPECT_EQ(FirstCode(), c.code);
        if (c.code.empty()) {
            const std::wstring log = Log();
            EXPECT_TRUE(FilesHold(log, L"Die vorige Logdatei wurde als '" + Native(folder / "Kestrin.old.1") + L"' gesichert, da '" +
                                       Native(folder / "Kestrin.old") + L"' nicht ersetzt werden kann: "))
                << win32::WideToUtf8(log);
            EXPECT_EQ(EngineCoding(), "20 00 5A 01");
            continue;
        }
        EXPECT_FALSE(fs::exists(StateFile())) << "the job never reached the ECU";
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[1], "LogBase64"), "(absent)") << "the previous job's log is not this job's";
        fs::remove_all(folder / "Kestrin.old");
        fs::remove_all(folder / "Kestrin.old.1");
    }
}

// ---- Files that are not what they seem, names in other letters, fields without their end -------

// The ECU's state and lock files of both roads laid out as a hostile workshop would: the job is
// never held by a FIFO, never makes a file where a link at the lock points, writes a state
// through a link to a file not yet there, and reports either way.
TEST_F(WorkshopFilesRun, TheEcusStateAndLockFilesAreWhatTheyClaimOnBothRoads) {
    struct Road {
        const char* programFolder;
        std::vector<std::wstring> job;
        const char* state;   // below Data/Cbf
    };
    const std::vector<Road> roads = {
        {"Kestrin", kDemoJob, "MCM21T.state"},
        {"KestrinLegacy", kDemoLegacyJob, "HRVDM01.state"},
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& state, const fs::path& outside)> lay;
        bool coded;   // the job goes well and the ECU's state lands in `outside`
    };
    const std::vector<Case> cases = {
        {"a FIFO at the lock",
         [](const fs::path& state, const fs::path&) { ASSERT_EQ(::mkfifo((state.string() + ".lock").c_str(), 0644), 0); },
         false},
        {"a link at the lock to a file outside",
         [](const fs::path& state, const fs::path& outside) { fs::create_symlink(outside, state.string() + ".lock"); },
         false},
        {"a FIFO at the state file",
         [](const fs::path& state, const fs::path&) { ASSERT_EQ(::mkfifo(state.c_str(), 0644), 0); }, false},
        {"a link at the state file to a file not yet there",
         [](const fs::path& state, const fs::path& outside) { fs::create_symlink(outside, state); }, true},
        // The start finds no state and no lock to refuse; the ECU's first change cannot be filed.
        {"a link at the state file into a folder not there",
         [](const fs::path& state, const fs::path& outside) {
             fs::create_symlink(outside.parent_path() / "gone" / "state.json", state);
         },
         false},
    };
    const fs::path outside = m_dir / "outside" / "state.json";
    for (const Road& road : roads) {
        m_programFolder = road.programFolder;
        const fs::path state = Ws() / "Data" / "Cbf" / road.state;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.programFolder) + ": " + c.name);
            Clear();
            for (const fs::path& left : {state, fs::path(state.string() + ".lock"), outside.parent_path()}) {
                fs::remove_all(left);
            }
            fs::create_directories(outside.parent_path());
            c.lay(state, outside);
            Run(road.job);
            const std::wstring log = Log();
            const auto reports = Reports();
            ASSERT_GE(reports.size(), 2u) << win32::WideToUtf8(log);
            if (c.coded) {
                EXPECT_EQ(ReportField(reports.front(), "ReturnCode"), "") << win32::WideToUtf8(log);
                EXPECT_EQ(ReportField(reports.back(), "Failed"), "");
                EXPECT_TRUE(fs::is_symlink(state)) << "the link stays";
                const auto kept = nlohmann::json::parse(TempDir::read(outside));
                EXPECT_FALSE(kept["dids"].empty() && kept["parameters"].empty()) << kept.dump();
                continue;
            }
            EXPECT_NE(ReportField(reports.front(), "ReturnCode"), "") << win32::WideToUtf8(log);
            EXPECT_EQ(ReportField(reports.back(), "Failed"), "true");
            EXPECT_FALSE(fs::exists(outside)) << "nothing is made where a link points";
            EXPECT_FALSE(fs::is_regular_file(state)) << "no state was filed";
        }
    }
}

// The online road files its DC-flash data as the hard disk does: a file is taken only when every
// field of its name is the job's up to the field's end, whatever the letters of its name.
TEST_F(WorkshopFilesRun, TheOnlineDataFileIsTheJobsUpToTheEndOfEveryField) {
    struct Case {
        const char* name;
        std::string filed;   // the name of the demo's data file in the online folder
        bool taken;
    };
    const std::vector<Case> cases = {
        {"filed for an ECU whose name goes on", "#FXQW66660123456789#E0014464502#DMCM21TX#V001#T4711.pro", false},
        {"filed for a part number that goes on", "#FXQW66660123456789#E00144645021#DMCM21T#V001#T4711.pro", false},
        {"filed in small letters", "#fxqw66660123456789#e0014464502#dmcm21t#v001#t4711.pro", true},
    };
    const fs::path online = Ws() / "Data" / "Online" / kFilesFin;
    const fs::path demo = fs::directory_iterator(online)->path();
    const std::string bytes = TempDir::read(demo);
    const fs::perms mode = fs::status(demo).permissions();
    std::vector<std::wstring> job = kDemoJob;
    job.push_back(L"-o:ONLINE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        fs::remove_all(online);
        fs::create_directories(online);
        std::ofstream(online / c.filed, std::ios::binary) << bytes;
        fs::permissions(online / c.filed, mode);
        Run(job);
        if (c.taken) {
            ExpectTheDemoCoding();
        } else {
            EXPECT_NE(FirstCode(), "") << win32::WideToUtf8(Log());
            EXPECT_NE(FirstCode(), "(no report)");
            EXPECT_FALSE(fs::exists(StateFile())) << "the ECU was never coded";
        }
    }
}

// Two folders beside each other whose names the code page spells alike: the byte 0xFC, which is
// no UTF-8, and "ü" in UTF-8. The fixture's workshop lies below the first.
class TwinFolders {
protected:
    TwinFolders() {
        std::string pattern = (fs::temp_directory_path() / "kestrin-twin-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_base = pattern;
        fs::create_directories(Meant());
        fs::create_directories(Twin());
        m_tmp.Set(Meant().c_str());
    }
    ~TwinFolders() {
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }
    fs::path Meant() const { return m_base / "Werkst\xFC" "tten"; }
    fs::path Twin() const { return m_base / "Werkst\xC3\xBC" "tten"; }

    fs::path m_base;
    ScopedEnv m_tmp{"TMPDIR"};
};

class TwinFolderRun : protected TwinFolders, public WorkshopFilesRun {
protected:
    void SetUp() override {
        m_tmp.Set(nullptr);
        WorkshopFilesRun::SetUp();
        ASSERT_EQ(m_dir.path().parent_path(), Meant());
        // The twin holds a copy of the workshop as it stands before any job.
        fs::copy(m_dir.path(), TwinOf(m_dir.path()), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    fs::path TwinOf(const fs::path& path) const { return Twin() / path.lexically_relative(Meant()); }
};

// The runtime reads the descriptions of the workshop the job runs in and files the ECU's state
// there, never in the twin folder that its name's code-page text also spells. The twin holds no
// unpacked data: a job that looked there would not find its ECU's descriptions.
TEST_F(TwinFolderRun, TheRuntimeUsesTheFoldersOfItsOwnWorkshop) {
    // Beside its description, the ECU's state would land in the twin's folder.
    m_stateFolder.Set(nullptr);
    struct Road {
        const char* programFolder;
        std::vector<std::wstring> job;
        const wchar_t* success;   // the log line of the coding that went well
    };
    const std::vector<Road> roads = {
        {"KestrinLegacy", kDemoLegacyJob, L"ReturnCode:0"},
        {"Kestrin", kDemoJob, L"RunDCFlashPara():ReturnCode:0"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.programFolder);
        m_programFolder = road.programFolder;
        Clear();
        EXPECT_EQ(Run(road.job), 0);
        EXPECT_TRUE(FilesHold(Log(), road.success)) << win32::WideToUtf8(Log());
        EXPECT_EQ(FirstCode(), "");
    }
    const fs::path legacyState = Ws() / "Data" / "Cbf" / "HRVDM01.state";
    ASSERT_TRUE(fs::exists(legacyState));
    EXPECT_FALSE(nlohmann::json::parse(TempDir::read(legacyState))["parameters"].empty());

    // The twin is as it was copied: no job wrote there.
    for (const auto& entry : fs::recursive_directory_iterator(Twin())) {
        const fs::path mate = Meant() / entry.path().lexically_relative(Twin());
        EXPECT_TRUE(fs::exists(fs::symlink_status(mate))) << entry.path();
        EXPECT_FALSE(entry.path().extension() == ".state") << entry.path();
    }
}

}  // namespace

namespace {

// The same place as `head` + `tail` names, spelled with as many "\." as make it `length` long.
std::wstring SpelledAtLength(const std::wstring& head, const std::wstring& tail, std::size_t length) {
    std::wstring value = head;
    while (value.size() + tail.size() + 2 <= length) value += L"\\.";
    if (value.size() + tail.size() < length) value += L"\\";
    value += tail;
    return value;
}

struct LongSetting {
    const char* programFolder;
    const wchar_t* section;
    const wchar_t* key;
    std::wstring head;
    std::wstring tail;
    std::vector<std::size_t> lengths;
};

inline void PrintTo(const LongSetting& setting, std::ostream* out) {
    *out << setting.programFolder << " " << win32::WideToUtf8(setting.key);
}

// Every setting of the program ini that names a place, with the lengths of the buffers it was
// once read into.
std::vector<LongSetting> LongSettings() {
    const std::vector<std::size_t> around80 = {79, 80, 81, 1025};
    const std::vector<std::size_t> around260 = {259, 260, 261};
    const std::vector<std::size_t> around1024 = {1023, 1024, 1025};
    return {
        {"Kestrin", L"FILES", L"cbfPath", L"..\\Data", L"\\Cbf", {79, 80, 81, 259, 260, 261, 1025}},
        {"Kestrin", L"FILES", L"cbfVarPath", L"..\\Data", L"\\Cbf_Variant", around80},
        {"Kestrin", L"FILES", L"ccfPath", L"..\\Data", L"\\Ccf", around80},
        {"Kestrin", L"FILES", L"gbfFile", L"..\\Data", L"\\Gbf\\*.gbf", around260},
        {"Kestrin", L"FILES", L"DriverPath", L"..\\Data", L"\\Driver\\*.drv", around260},
        {"Kestrin", L"FILES", L"TempPath", L".", L"\\Kestrin", around260},
        {"Kestrin", L"FILES", L"HD_Path", L"..\\Data", L"\\Fahrzeugdaten", around80},
        {"Kestrin", L"FILES", L"LogFile", L".", L"\\Kestrin.log", around80},
        {"Kestrin", L"FILES", L"ModFile", L".", L"\\Kestrin.mod", around80},
        {"Kestrin", L"Setting", L"PathToVeldHarvelInf", L"..\\Veld", L"", around1024},
        {"Kestrin", L"Setting", L"VELDinfName", L".", L"\\VELD.INF", around1024},
        {"KestrinLegacy", L"FILES", L"cbfVarPath", L"..\\Data", L"\\Cbf_Variant", around80},
        {"KestrinLegacy", L"FILES", L"HD_Path", L"..\\Data", L"\\Fahrzeugdaten", around80},
        {"KestrinLegacy", L"FILES", L"LogFile", L".", L"\\Kestrin.log", around80},
        {"KestrinLegacy", L"FILES", L"ModFile", L".", L"\\Kestrin.mod", around80},
        {"KestrinLegacy", L"FILES", L"TempPath", L".", L"\\KestrinLegacy", around260},
    };
}

// One test per setting, so that ctest spreads the whole jobs of the table over the cores.
class LongSettingRun : public WorkshopFilesRun, public ::testing::WithParamInterface<LongSetting> {};

}  // namespace

// Every setting of the program ini that names a place, written with exactly as many characters
// as the buffer it was once read into, and one character either side; the path settings once
// read into 80 characters also far beyond every buffer. Each names the demo's place, so the job
// goes as the demo's: a value cut anywhere would name another folder or file (the log, the
// .mod file, the vehicle's data), and the job would fail or write elsewhere.
TEST_P(LongSettingRun, EverySettingIsUsedWholeAtLengthsAroundTheOldBuffers) {
    const LongSetting& setting = GetParam();
    m_programFolder = setting.programFolder;
    const std::wstring ini = Native(ProgramFolder() / "Kestrin.ini");
    const std::wstring before = win32::GetPrivateProfileValue(setting.section, setting.key, L"\x01", ini.c_str());
    for (const std::size_t length : setting.lengths) {
        const std::wstring value = SpelledAtLength(setting.head, setting.tail, length);
        ASSERT_EQ(value.size(), length);
        SCOPED_TRACE(std::string(setting.programFolder) + " " + win32::WideToUtf8(setting.key) + " of " +
                     std::to_string(length));
        SetIni(setting.section, setting.key, value.c_str());
        Clear();
        fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
        if (m_programFolder == "KestrinLegacy") {
            Run(kDemoLegacyJob);
            EXPECT_TRUE(FilesHold(Log(), L"ReturnCode:0")) << win32::WideToUtf8(Log());
            EXPECT_EQ(FirstCode(), "");
            EXPECT_TRUE(fs::exists(Ws() / "Data" / "Cbf" / "HRVDM01.state")) << "the download reached the ECU";
        } else {
            Run(kDemoJob);
            ExpectTheDemoCoding();
        }
    }
    SetIni(setting.section, setting.key, before == L"\x01" ? nullptr : before.c_str());
}

INSTANTIATE_TEST_SUITE_P(Settings, LongSettingRun, ::testing::ValuesIn(LongSettings()),
                         [](const ::testing::TestParamInfo<LongSetting>& param) {
                             return std::string(param.param.programFolder) + "_" + win32::WideToUtf8(param.param.key);
                         });

// The services that open the ECU on the legacy road are read into fixed buffers (a .mod entry
// into 79 characters, the pre-service into 127). The job refuses only what it will read: the
// .mod entries of the keys its groups look up and the pre-service where such a key has none
// (before the download sends anything), the reset's "27" and the pre-service where "27" has
// none (at the start); entries and a pre-service no step runs stand as they are. An
// initialisation job without ":" is the service's name.
TEST_F(WorkshopFilesRun, TheLegacyJobRefusesOnlyTheServicesItWillRead) {
    m_programFolder = "KestrinLegacy";
    const fs::path mod = ProgramFolder() / "Kestrin.mod";
    const fs::path state = Ws() / "Data" / "Cbf" / "HRVDM01.state";
    const auto longService = [](std::size_t length) { return L"FN_" + std::wstring(length - 3, L'x'); };
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> entries;   // written into [HRVDM01]
        std::wstring preService;
        std::wstring initJob;   // an -i: value, or none
        std::string code;       // "" for a job that went well
        std::wstring logged;    // a line of the refusal
    };
    const std::vector<Case> cases = {
        {"long entries no step looks up", {{L"99", longService(90)}, {L"0A", longService(90)}, {L"Hinweis", longService(300)}},
         L"FN_Open", L"", "", L""},
        {"a long entry of a group's key", {{L"60", longService(80)}}, L"FN_Open", L"", "020000013",
         L"Der Dienst '" + longService(80) + L"' unter dem Schlüssel 60 im Abschnitt [HRVDM01] der .mod-Datei ist "
                                             L"länger als die 79 Zeichen, die die Download-Bibliothek liest."},
        {"a long entry of the reset's key", {{L"27", longService(300)}}, L"FN_Open", L"", "020000013",
         L"Der Dienst '27' im Abschnitt [HRVDM01] der Datei '" + Native(mod) +
             L"' ist länger als die 79 Zeichen, die die Download-Bibliothek liest!"},
        // the pre-service runs only for a key without a .mod entry: the demo has entries for the
        // reset's key and the keys of both its groups
        {"a pre-service longer than the library reads, which no step runs", {}, longService(128), L"", "", L""},
        {"the same pre-service, run by the reset, whose key has no entry", {{L"27", L""}}, longService(128), L"",
         "020000009",
         L"Der Vorab-Dienst '" + longService(128) + L"' ist länger als die 127 Zeichen, die die Download-Bibliothek liest!"},
        {"the same pre-service, run by the group of PID 50, whose key has no entry", {{L"50", L""}}, longService(128), L"",
         "020000013",
         L"Der Vorab-Dienst '" + longService(128) + L"', den der Schlüssel 50 ohne Dienst im Abschnitt [HRVDM01] der "
                                                    L".mod-Datei ausführen ließe, ist länger als die 127 Zeichen, die "
                                                    L"die Download-Bibliothek liest."},
        {"an initialisation job without \":\"", {}, L"FN_Open", L"-i:FN_Open", "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, service] : c.entries) {
            WritePrivateProfileString(L"HRVDM01", key.c_str(), service.c_str(), Native(mod).c_str());
        }
        Clear();
        fs::remove(state);
        std::vector<std::wstring> job = kDemoLegacyJob;
        job[3] = c.preService;
        if (!c.initJob.empty()) job.push_back(c.initJob);
        Run(job);
        const std::wstring log = Log();
        EXPECT_EQ(FirstCode(), c.code) << win32::WideToUtf8(log);
        if (c.code.empty()) {
            EXPECT_TRUE(fs::exists(state)) << "the ECU took its data";
        } else {
            EXPECT_TRUE(FilesHold(log, c.logged)) << win32::WideToUtf8(log);
            EXPECT_FALSE(fs::exists(state)) << "the ECU took nothing";
        }
        // Refused at the start or before the download, the reports name the job's vehicle.
        for (const std::string& report : Reports()) EXPECT_EQ(ReportField(report, "FIN"), win32::WideToUtf8(job[0]));
        // The demo's own entries again.
        for (const auto& [key, service] : c.entries) {
            WritePrivateProfileString(L"HRVDM01", key.c_str(), nullptr, Native(mod).c_str());
        }
        WritePrivateProfileString(L"HRVDM01", L"27", L"FN_Unlock", Native(mod).c_str());
        WritePrivateProfileString(L"HRVDM01", L"50", L"FN_OpenGroup", Native(mod).c_str());
        WritePrivateProfileString(L"HRVDM01", L"60", L"FN_OpenBlock", Native(mod).c_str());
    }
}

// The runtime, the data search and the .mod file take the ECU's name in any letters: the job's
// own rules (the steps a name chooses, the emission document of an engine ECU) take it so as
// well, and the job leaves what the name spelled as known leaves, on both roads.
TEST_F(WorkshopFilesRun, AnEcuNameInOtherLettersIsTheKnownEcuForEveryStep) {
    struct Case {
        const char* programFolder;
        const wchar_t* given;
        const wchar_t* known;
    };
    // What the ECU keeps (its identification, FIN and coding), the reports' names without their
    // time, and the job's code.
    const auto left = [this] {
        std::vector<std::string> kept;
        for (const char* ecu : {"MCM21T", "HRVDM01"}) {
            const fs::path state = Ws() / "Data" / "Cbf" / (std::string(ecu) + ".state");
            if (fs::exists(state)) kept.push_back(TempDir::read(state));
        }
        if (fs::exists(ProgramFolder() / "Outbox")) {
            std::vector<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(ProgramFolder() / "Outbox")) {
                names.push_back(std::regex_replace(entry.path().filename().string(), std::regex("-[0-9-]+-"), "-"));
            }
            std::sort(names.begin(), names.end());
            kept.insert(kept.end(), names.begin(), names.end());
        }
        kept.push_back(FirstCode());
        return kept;
    };
    const auto run = [this](const wchar_t* ecu) {
        Clear();
        fs::remove(Ws() / "Data" / "Cbf" / "HRVDM01.state");
        fs::remove(Ws() / "Data" / "Cbf" / "MCM21T.state");
        std::vector<std::wstring> job = m_programFolder == "Kestrin" ? kDemoJob : kDemoLegacyJob;
        job[1] = ecu;
        Run(job);
    };
    for (const Case& c : {Case{"Kestrin", L"mcm21t", L"MCM21T"}, Case{"Kestrin", L"McM21t", L"MCM21T"},
                          Case{"KestrinLegacy", L"hrvdm01", L"HRVDM01"}}) {
        SCOPED_TRACE(win32::WideToUtf8(c.given));
        m_programFolder = c.programFolder;
        run(c.known);
        const std::vector<std::string> asKnown = left();
        run(c.given);
        const std::wstring log = Log();
        EXPECT_TRUE(FilesHold(log, std::wstring(L"--- Steuergerät '") + c.given + L"' wird als '" + c.known + L"' geführt."))
            << win32::WideToUtf8(log);
        EXPECT_EQ(left(), asKnown);
        if (m_programFolder == "Kestrin") {
            ExpectTheDemoCoding();
        } else {
            EXPECT_TRUE(FilesHold(log, L"ReturnCode:0")) << win32::WideToUtf8(log);
            EXPECT_EQ(FirstCode(), "");
        }
    }
}
