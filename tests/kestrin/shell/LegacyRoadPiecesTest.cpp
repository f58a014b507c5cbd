// Pieces of the legacy road on the job's own thread, against the download library and a
// simulated older ECU whose card follows an ignition script: the settings it logs, and the
// ignition cycle with the operator. The status dialog's stand-in confirms between two passes
// of the road's waits, so the order in which the road looks at the ignition and at the
// confirmation decides each case of the cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JobFixture.h"
#include "ScopedWaitScale.h"
#include "StatusRecorder.h"
#include "dorvex/Simulation.h"
#include "tavlo/Tavlo.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Profile.h"

namespace {

constexpr const char* kIni =
    "[FILES]\r\ncbfPath=Data\\Cbf\r\ngbfFile=Data\\Gbf\\*.gbf\r\nDriverPath=Data\\Driver\\*.drv\r\nDebugLevel=3\r\n"
    "[Dorvex]\r\nDORVEXDriver=Part_X\r\n";

class LegacyRoadPieces : public JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        dorvex::sim::Reset();
        win32::SetClockForTesting([] { return std::time_t{1700000000}; });
        std::filesystem::remove_all(m_dir / "Outbox");
        m_scale.Use("0");
        m_dir.write("Kestrin.ini", TempDir::read(m_dir / "Kestrin.ini") + kIni);
        m_dir.write("Data/Cbf/HRVXX01.cbf", R"({ "ecu": { "name": "HRVXX01", "protocol": "KWP2000",
            "resources": [ {"pin": 14, "driverType": 4} ] } })");
        m_dir.write("Data/Gbf/Kestrin.gbf", "{}");
        CKestrinApp& app = theApp;
        app.m_sEcuName = L"HRVXX01";
        app.m_nDebugLevel = 3;
        app.m_nTavloLogLevel = 1;   // as the road leaves it before the cycle
    }

    void TearDown() override {
        CKestrinApp& app = theApp;
        if (app.m_hTavlo != 0 && app.m_hTavlo != kTavloNoHandle) {
            CloseChannel(app.m_hTavlo, &m_channel);
            DeleteCom(app.m_hTavlo);
        }
        app.m_hTavlo = 0;
        dorvex::sim::Reset();
        win32::SetClockForTesting({});
        JobFixture::TearDown();
    }

    // The interface with its card's ignition script; then the download library's object and
    // the ECU's channel, as the road has them when the cycle starts.
    void Open(const std::string& ignition) {
        m_dir.write("Data/Driver/Kestrin.drv",
                    R"({ "interface": { "driverCodes": [4], "cards": [ {"id": 4712, "ignition": )" + ignition + "} ] } }");
        CKestrinApp& app = theApp;
        app.m_hTavlo = CreateCom(&g_hStatusDialog, &app.m_sEcuName, &app.m_sAppIniPath, &app.m_sModFilePath,
                                 &app.m_hThesaurus, &app.m_LogFile, app.m_asSubstitution, 0, nullptr);
        ASSERT_NE(app.m_hTavlo, kTavloNoHandle);
        int pin = 14;
        m_channel = OpenChannel(app.m_hTavlo, &pin, 0, 4, 0);
        ASSERT_NE(m_channel, 0) << Log();
    }

    std::wstring Log() {
        theApp.m_LogFile.Flush();
        return LogText();
    }

    // A log label as the thesaurus library lays it out, for a value behind it.
    static std::wstring Label(const std::wstring& text) {
        std::wstring label = text;
        label.resize(37, L' ');
        return label + L": ";
    }

    static bool Shown(const StatusRecorder& status, const std::wstring& text, LPARAM lParam) {
        for (const StatusText& t : status.Texts()) {
            if (t.text == text && t.lParam == lParam) return true;
        }
        return false;
    }

    ScopedWaitScale m_scale;
    int m_channel = 0;
};

// While it lives, the process's tick count runs ten seconds ahead every millisecond (a sleep at
// wait scale 0 counts the time it skips), so that a wait reaches its limit after a few looks.
class FastTicks {
public:
    FastTicks()
        : m_thread([this] {
              while (!m_stop) {
                  Sleep(10000);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~FastTicks() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Each step of the script answers one look; the road looks once in each pass of its waits. A
// wait that nobody ends gives up after its limit, and the cycle then ends saying so: it never
// logs that the ignition is on.
TEST_F(LegacyRoadPieces, TheCycleFollowsTheIgnitionAndTheCountdown) {
    const wchar_t* const tooEarly = L"Die Zündung wurde zu früh eingeschaltet, dies kann zu Problemen führen!";
    const wchar_t* const gaveUp = L"Die Zündung wurde nicht innerhalb von 300 Sekunden geschaltet.";
    struct Case {
        const char* what;
        const char* ignition;
        bool countdownEnds;
        std::vector<int> modes;
        StatusText shown;   // the last text
        bool givesUp;       // a wait reaches its limit (the test's tick count runs fast)
    } cases[] = {
        {"off during the countdown, on after it", R"(["on", {"state": "off", "queries": 3}, "on"])", true,
         {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS}, {L"Zündung einschalten.", 1}, false},
        {"on again during the countdown", R"(["on", {"state": "off", "queries": 1}, "on"])", false,
         {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_SHOWOK}, {tooEarly, 1}, false},
        // the ignition comes on in the pass that also sees the countdown's end: still too early
        {"on again as the countdown ends", R"(["on", {"state": "off", "queries": 2}, "on"])", true,
         {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_SHOWOK}, {tooEarly, 1}, false},
        {"never switched off", R"(["on"])", true, {STATUS_MODE_PROGRESS}, {gaveUp, 0}, true},
        {"off, the countdown never ends", R"(["on", "off"])", false, {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN},
         {gaveUp, 0}, true},
        {"off, never on again after the countdown", R"(["on", "off"])", true,
         {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS}, {gaveUp, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Open(c.ignition);
        StatusRecorder status(StatusRecorder::Operator{c.countdownEnds});
        {
            std::optional<FastTicks> ticks;
            if (c.givesUp) ticks.emplace();
            EXPECT_TRUE(theApp.LegacyIgnitionCycle(m_channel));
        }
        EXPECT_EQ(status.Modes(), c.modes);
        EXPECT_TRUE(Shown(status, L"Zündung ausschalten.", 0));
        ASSERT_FALSE(status.Texts().empty());
        EXPECT_EQ(status.Texts().back(), c.shown);
        const std::wstring log = Log();
        const auto off = log.find(L"Zündung: AUS");
        ASSERT_NE(off, std::wstring::npos) << log;
        EXPECT_EQ(log.find(gaveUp) != std::wstring::npos, c.givesUp) << log;
        if (c.givesUp) {
            EXPECT_EQ(log.find(L"Zündung EIN"), std::wstring::npos) << log;
        } else {
            EXPECT_LT(off, log.find(L"Zündung EIN"));
        }
    }
}

// "PART_J" in any case skips the cycle: no look at the ignition, nothing shown.
TEST_F(LegacyRoadPieces, APartJInterfaceSkipsTheCycle) {
    for (const wchar_t* driver : {L"PART_J", L"part_j"}) {
        SCOPED_TRACE(win32::WideToUtf8(driver));
        TearDown();
        SetUp();
        Open(R"(["on", {"state": "off", "queries": 1}, "on"])");
        WritePrivateProfileString(L"Dorvex", L"DORVEXDriver", driver, theApp.m_sAppIniPath);
        const unsigned looks = dorvex::sim::CallCount("DorvexCardIgnitionState");
        StatusRecorder status(StatusRecorder::Operator{});
        EXPECT_TRUE(theApp.LegacyIgnitionCycle(m_channel));
        EXPECT_EQ(dorvex::sim::CallCount("DorvexCardIgnitionState"), looks);
        EXPECT_TRUE(status.Modes().empty());
        EXPECT_TRUE(status.Texts().empty());
        const std::wstring log = Log();
        EXPECT_NE(log.find(L">>> driver_Part = 'PART_J': Zündung aus/ein wird umgangen."), std::wstring::npos) << log;
        EXPECT_EQ(log.find(L"Zündung: AUS"), std::wstring::npos);
    }
}

// The interface settings are logged before the channel opens, so a job whose channel does not
// open shows them too; it ends with its code, both reports and the operator's OK between them.
TEST_F(LegacyRoadPieces, TheInterfaceSettingsAreLoggedByName) {
    struct Case {
        int firmware, driverType, baudrate;
        const wchar_t* firmwareText;
        const wchar_t* driverText;
        const wchar_t* baudrateText;   // none: no baud-rate line
    } cases[] = {
        {0, 4, 0, L"DorvexGo", L"DRIVER_TYPE_CANHS", nullptr},
        {1, 1, 9600, L"TLSlave", L"DRIVER_TYPE_KLINE", L"9600"},
        {7, 2, 500000, L"???", L"???", L"500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        TearDown();
        SetUp();
        m_dir.write("Data/Driver/Kestrin.drv", R"({ "interface": { "driverCodes": [4] } })");
        CKestrinApp& app = theApp;
        app.m_sVin = L"XQW77770123456789";
        app.m_nPin = 8;   // no resource of the ECU: the channel does not open
        app.m_nFirmware = c.firmware;
        app.m_nDriverType = c.driverType;
        app.m_nBaudrate = c.baudrate;
        {
            StatusRecorder status(StatusRecorder::Operator{});
            EXPECT_EQ(app.DoParaLegacy(), -1);
        }
        app.m_hTavlo = 0;   // deleted by the road
        const std::wstring log = Log();
        EXPECT_NE(log.find(Label(L"Download-Datum") + win32::FormatLocalTime(L"%d.%m.%Y  %H:%M", win32::Now())),
                  std::wstring::npos)
            << log;
        EXPECT_NE(log.find(Label(L"DORVEXFirmware") + c.firmwareText + L"\r\n"), std::wstring::npos);
        EXPECT_NE(log.find(Label(L"DriverType") + c.driverText + L"\r\n"), std::wstring::npos);
        if (c.baudrateText) {
            EXPECT_NE(log.find(Label(L"Baudrate") + c.baudrateText + L"\r\n"), std::wstring::npos);
        } else {
            EXPECT_EQ(log.find(Label(L"Baudrate")), std::wstring::npos);
        }
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000017");
        EXPECT_EQ(Field(reports[1], "Failed"), "true");
    }
}

}  // namespace
