// Whole jobs of both roads in workshops whose folders have names a careless workshop gives
// them: characters that a search reads as a pattern ("?", "*", "["), and folders so deep that
// the ECU description's path outgrows the texts the runtime's information calls hand back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoRoads.h"
#include "JobRecords.h"
#include "win32/CodePage.h"

namespace {

class WorkshopPathsRun : public DemoRoadRun {
protected:
    void Use(const DemoRoad& road) {
        m_road = &road;
        m_programFolder = road.folder;
    }

    const DemoRoad& RoadOf() const override { return *m_road; }

    fs::path Ws() const { return m_dir / "ws"; }

    // Every ini of the workshop's program folders with the text replaced in each value.
    void ReplaceInInis(const std::string& from, const std::string& to) const {
        for (const char* folder : {"Kestrin", "KestrinLegacy"}) {
            const fs::path ini = Ws() / folder / "Kestrin.ini";
            if (!fs::exists(ini)) continue;
            std::string text = TempDir::read(ini);
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
            std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
        }
    }

    // What the road's job does alone in the demo workshop as laid out.
    nlohmann::json Alone(const DemoRoad& road) {
        Use(road);
        return RunAlone(road);
    }

    // Both reports of the job say it went well, and the ECU keeps what the job alone left.
    void ExpectTheJobsOwnSuccess(const nlohmann::json& alone) const {
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u) << win32::WideToUtf8(Log());
        for (const auto& report : reports) {
            EXPECT_EQ(ReportField(report, "ReturnCode"), "") << win32::WideToUtf8(Log());
            EXPECT_EQ(ReportField(report, "Failed"), "");
        }
        EXPECT_EQ(Kept(*m_road), alone);
    }

    // Moves a folder of the workshop; Restore() moves it back.
    void Move(const fs::path& from, const fs::path& to) {
        fs::rename(from, to);
        m_undo.push_back([from, to] { fs::rename(to, from); });
    }
    // Makes a folder; Restore() removes it.
    void Make(const fs::path& folder) {
        fs::create_directories(folder);
        m_undo.push_back([folder] { fs::remove_all(folder); });
    }
    // Puts the workshop back as it was laid out, the inis included, without what a job left.
    void Restore() {
        for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo) (*undo)();
        m_undo.clear();
        for (const char* folder : {"Kestrin", "KestrinLegacy"}) {
            const fs::path program = Ws() / folder;
            for (const char* left : {"Outbox", "Kestrin.log", "Kestrin.old"}) fs::remove_all(program / left);
            std::ofstream(program / "Kestrin.ini", std::ios::binary | std::ios::trunc) << m_inis[folder];
        }
        fs::remove(StateFile(*m_road));
        Use(*m_road);
    }

    void SetUp() override {
        DemoRoadRun::SetUp();
        for (const char* folder : {"Kestrin", "KestrinLegacy"}) m_inis[folder] = TempDir::read(Ws() / folder / "Kestrin.ini");
    }

    const DemoRoad* m_road = &kDemoDcFlashRoad;
    std::vector<std::function<void()>> m_undo;
    std::map<std::string, std::string> m_inis;
};

// A folder name with every character that a search would take for a pattern, and a sibling
// that such a pattern would match first: a job that read the folder's name as a pattern
// would find the sibling's nothing there, or another folder's data.
constexpr const char* kPatternName = "a?b*c[1]";
constexpr const char* kSiblingName = "a0bc[1]";

struct PatternPlace {
    const char* name;
    // Moves the place of the workshop into a folder of kPatternName and sets the ini to it.
    std::function<void(const DemoRoad&)> move;
};

// The program folder, the data folder (every description, driver and vehicle archive) and the
// job's temporary folder, on both roads: each job goes as in the demo workshop.
TEST_F(WorkshopPathsRun, FolderNamesWithWildcardCharactersAreNamesOnBothRoads) {
    const PatternPlace places[] = {
        {"program folder",
         [this](const DemoRoad& road) {
             const fs::path folder = Ws() / (std::string(road.folder) + kPatternName);
             Move(ProgramFolder(), folder);
             Make(Ws() / (std::string(road.folder) + kSiblingName));
             m_programFolder = folder.filename().string();
         }},
        {"data folder",
         [this](const DemoRoad&) {
             Move(Ws() / "Data", Ws() / kPatternName);
             Make(Ws() / kSiblingName / "Fahrzeugdaten");
             ReplaceInInis("..\\Data\\", std::string("..\\") + kPatternName + "\\");
             // The simulated ECUs keep their state where the test reads it.
             Make(Ws() / "Data" / "Cbf");
         }},
        {"temporary folder",
         [this](const DemoRoad& road) {
             Make(Ws() / "Veld" / "Temp" / (std::string(road.folder) + kSiblingName));
             SetIni(L"FILES", L"TempPath", win32::Utf8ToWide(std::string(road.folder) + kPatternName).c_str());
         }},
    };
    for (const DemoRoad* road : {&kDemoDcFlashRoad, &kDemoLegacyRoad}) {
        const nlohmann::json alone = Alone(*road);
        ASSERT_FALSE(alone.empty());
        for (const PatternPlace& place : places) {
            SCOPED_TRACE(std::string(road->name) + ": " + place.name);
            Use(*road);
            place.move(*road);
            EXPECT_EQ(Run(road->job), 0);
            ExpectTheJobsOwnSuccess(alone);
            Restore();
        }
    }
}

// The workshop laid out in a folder deep enough that the path of the ECU description the
// runtime uses is longer than 255 bytes (the settings stay as short as the demo's): the job
// goes well, and its log names the description whole, with its version.
TEST_F(WorkshopPathsRun, ADescriptionPathLongerThanTheRuntimesTextsIsLoggedWhole) {
    const DemoRoad& road = kDemoDcFlashRoad;
    const nlohmann::json alone = Alone(road);
    ASSERT_FALSE(alone.empty());
    fs::path deep;
    for (char letter = 'a'; letter < 'g'; ++letter) deep /= std::string(50, letter);
    fs::create_directories(Ws() / deep);
    for (const char* folder : {"Kestrin", "KestrinLegacy", "Data", "Veld", "Drives"}) {
        fs::rename(Ws() / folder, Ws() / deep / folder);
    }
    m_programFolder = (deep / road.folder).string();
    // The simulated ECUs keep their state where the test reads it.
    fs::create_directories(Ws() / "Data" / "Cbf");
    // The job's descriptions are those it unpacked into its temporary folder.
    const std::wstring folder = win32::WidePath(Ws() / deep / "Veld" / "Temp" / "Kestrin") + L"/";

    EXPECT_EQ(Run(road.job), 0);
    ExpectTheJobsOwnSuccess(alone);
    const std::wstring log = Log();
    const std::wstring row = L"Verwendetes CBF-File: ";
    const std::size_t at = log.find(row);
    ASSERT_NE(at, std::wstring::npos) << win32::WideToUtf8(log);
    const std::wstring line = log.substr(at + row.size(), log.find(L"\r\n", at) - at - row.size());
    const std::wstring tail = L"/mcm21t.cbf; Version: 1.0.0";
    EXPECT_TRUE(line.starts_with(folder) && line.ends_with(tail)) << win32::WideToUtf8(line);
    EXPECT_GT(win32::WideToAnsi(line.substr(0, line.find(L"; Version: "))).size(), 255u) << "the whole path";
    EXPECT_EQ(log.find(L"Byte zur Verfügung"), std::wstring::npos) << win32::WideToUtf8(log);
}

}  // namespace

namespace {

// The workshop laid out below a folder of more than 300 characters, and the settings of the
// program ini naming their places by absolute paths as long: the job of each road takes every
// setting whole and goes as in the demo workshop. The legacy road keeps the three settings its
// download library reads into 79 characters short, as such a workshop must.
class DeepWorkshopRun : public WorkshopPathsRun {};

TEST_F(DeepWorkshopRun, LongAbsoluteSettingsOnBothRoads) {
    for (const DemoRoad* road : {&kDemoDcFlashRoad, &kDemoLegacyRoad}) {
        SCOPED_TRACE(road->name);
        const nlohmann::json alone = Alone(*road);
        ASSERT_FALSE(alone.empty());
        fs::path deep;
        for (char letter = 'h'; letter < 'n'; ++letter) deep /= std::string(50, letter) + "_Werkstatt";
        fs::create_directories(Ws() / deep);
        for (const char* folder : {"Kestrin", "KestrinLegacy", "Data", "Veld", "Drives"}) {
            fs::rename(Ws() / folder, Ws() / deep / folder);
        }
        m_programFolder = (deep / road->folder).string();
        // The simulated ECUs keep their state where the test reads it.
        fs::create_directories(Ws() / "Data" / "Cbf");
        const fs::path data = Ws() / deep / "Data";
        const fs::path program = Ws() / deep / road->folder;
        const bool legacy = road == &kDemoLegacyRoad;
        std::vector<std::pair<const wchar_t*, fs::path>> settings = {
            {L"cbfVarPath", data / "Cbf_Variant"},
            {L"ccfPath", data / "Ccf"},
            {L"HD_Path", data / "Fahrzeugdaten"},
            {L"LogFile", program / "Kestrin.log"},
            {L"ModFile", program / "Kestrin.mod"},
        };
        if (!legacy) {
            settings.insert(settings.end(), {{L"cbfPath", data / "Cbf"},
                                             {L"gbfFile", data / "Gbf" / "*.gbf"},
                                             {L"DriverPath", data / "Driver" / "*.drv"}});
        }
        for (const auto& [key, path] : settings) {
            ASSERT_GT(Native(path).size(), 300u);
            SetIni(L"FILES", key, Native(path).c_str());
        }

        EXPECT_EQ(Run(road->job), 0);
        ExpectTheJobsOwnSuccess(alone);
        EXPECT_TRUE(fs::exists(program / "Kestrin.log"));

        for (const char* folder : {"Kestrin", "KestrinLegacy", "Data", "Veld", "Drives"}) {
            fs::remove_all(Ws() / folder);
            fs::rename(Ws() / deep / folder, Ws() / folder);
        }
        fs::remove_all(Ws() / deep.begin()->string());
        m_programFolder = road->folder;
        Restore();
    }
}

}  // namespace
