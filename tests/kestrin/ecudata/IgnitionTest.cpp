// The operator's ignition cycle of a BMS01B run against an interface card whose ignition
// follows a script: the display modes and texts of the status dialog, the waits (recorded,
// not slept) and the result, each case under a watchdog; also with a runtime that never
// started and with the runtime failing or raising its fatal error at one ignition query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Watchdog.h"
#include "common/StatusMessages.h"

namespace {

enum class Trouble { None, RuntimeNotStarted, QueryFails, QueryFatal };

struct RuntimeTrouble {
    Trouble kind = Trouble::None;
    unsigned query = 0;           // the ignition query it takes, counted from the cycle's start
};

struct IgnitionCase {
    const char* name;
    const char* ecu;
    const char* script;           // the card's ignition steps (JSON); null: always on
    RuntimeTrouble trouble;
    int result;
    std::vector<int> modes;
    std::vector<std::wstring> texts;
    std::vector<DWORD> waits;
};

const std::wstring kSwitchOff = L"[Text 594]";
const std::wstring kSwitchOn = L"[Text 2689]";
const std::wstring kNotChecked = L"Die Zündung konnte nicht geprüft werden.";
const std::wstring kGaveUp = L"Die Zündung wurde nicht innerhalb von 300 Sekunden geschaltet.";

std::vector<DWORD> Waits(std::initializer_list<std::pair<int, DWORD>> runs) {
    std::vector<DWORD> waits;
    for (const auto& [count, ms] : runs) waits.insert(waits.end(), static_cast<std::size_t>(count), ms);
    return waits;
}

class IgnitionTest : public EngineFixture, public ::testing::WithParamInterface<IgnitionCase> {
protected:
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const auto& text : m_status.Texts()) texts.push_back(text.text);
        return texts;
    }
};

TEST_P(IgnitionTest, GuidesTheOperatorThroughTheCycle) {
    const Watchdog watchdog;
    const IgnitionCase& c = GetParam();
    // The ignition is on while the channel opens; the test's own first query passes that step.
    if (c.script) {
        m_interface = std::string(R"({"interface": {"driverCodes": [4], "cable": 5, "cards": [{"ignition": )") +
                      R"([{"state": "on", "queries": 1}, )" + (c.script + 1) + "}]}}";
    }
    if (c.trouble.kind == Trouble::RuntimeNotStarted) {
        // The session exists, but no channel (nor BroskInitDorvex) ever started its runtime.
        CreateSession();
        ClearLog();
    } else {
        StartEcu();
    }
    if (c.script) {
        int on = 0;
        ASSERT_EQ(BroskGetCardHandle(Session(), Log()), 1);
        ASSERT_EQ(BroskIsIgnitionOn(Session(), Log(), &on), 1);
        ASSERT_EQ(on, 1);
        ClearLog();
        m_waits.Clear();
    }
    theApp.m_sEcuName = CString(win32::Utf8ToWide(c.ecu).c_str());
    // The method column shows in the log from debug level 3 on.
    if (c.trouble.kind == Trouble::QueryFatal) theApp.m_nDebugLevel = 3;
    if (c.trouble.kind == Trouble::QueryFails || c.trouble.kind == Trouble::QueryFatal) {
        InjectFaultAtCall("DorvexCardIgnitionState", c.trouble.query,
                          c.trouble.kind == Trouble::QueryFatal ? dorvex::sim::FaultKind::Fatal
                                                                : dorvex::sim::FaultKind::GlobalError);
    }
    EXPECT_EQ(Engine().SwitchIgnition(), c.result);
    EXPECT_EQ(m_status.Modes(), c.modes);
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_EQ(m_waits.Waits(), c.waits);
    if (c.trouble.kind == Trouble::RuntimeNotStarted) {
        // The card handle's own refusal and the cycle's row; no query asked the runtime after it.
        EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Warte auf Zündung aus...",
                                                         L"Der DORVEX ist nicht initialisiert.", kNotChecked}));
    }
    if (c.trouble.kind == Trouble::QueryFatal) {
        std::vector<std::wstring> fatal;
        for (const auto& message : Messages()) {
            if (message.find(L"Fatal-Error in 'CDCFlashData::") != std::wstring::npos) fatal.push_back(message);
        }
        // Each method it passes logs it, in the method column the two outer ones without
        // brackets; the entry point ends it.
        EXPECT_EQ(fatal,
                  (std::vector<std::wstring>{L"WaitForIgnitionOff():Fatal-Error in 'CDCFlashData::WaitForIgnitionOff()'.",
                                             L"DoSwitchIgnition:Fatal-Error in 'CDCFlashData::DoSwitchIgnition()'.",
                                             L"SwitchIgnition:Fatal-Error in 'CDCFlashData::SwitchIgnition()'."}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, IgnitionTest,
    ::testing::Values(
        IgnitionCase{"OtherVariant", "HVAC501B", nullptr, {}, 1, {}, {}, {}},
        IgnitionCase{"SmallLetters", "bms01b", nullptr, {}, 1, {}, {}, {}},
        IgnitionCase{"Cycle", "BMS01B", R"([{"state": "on", "queries": 2}, {"state": "off", "queries": 11}, "on"])", {},
                     1, {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS},
                     {kSwitchOff, kSwitchOn}, Waits({{2, 200}, {10, 1000}})},
        IgnitionCase{"AlreadyOff", "BMS01B", R"([{"state": "off", "queries": 11}, "on"])", {}, 1,
                     {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS},
                     {kSwitchOff, kSwitchOn}, Waits({{10, 1000}})},
        IgnitionCase{"OnAtTheFifthQueryOfTheOffTime", "BMS01B", R"([{"state": "off", "queries": 5}, "on"])", {}, 0,
                     {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_SHOWOK},
                     {kSwitchOff, L"Die Zündung wurde zu zeitig wieder eingeschalten."}, Waits({{5, 1000}})},
        IgnitionCase{"NeverSwitchedOff", "BMS01B", nullptr, {}, 0, {STATUS_MODE_PROGRESS}, {kSwitchOff, kGaveUp},
                     Waits({{1500, 200}})},
        IgnitionCase{"NeverSwitchedOnAgain", "BMS01B", R"(["off"])", {}, 0,
                     {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS},
                     {kSwitchOff, kSwitchOn, kGaveUp}, Waits({{10, 1000}, {1500, 200}})},
        IgnitionCase{"AFailedQueryAfterTheOffTime", "BMS01B", R"(["off"])", {Trouble::QueryFails, 12}, 0,
                     {STATUS_MODE_PROGRESS, STATUS_MODE_COUNTDOWN, STATUS_MODE_HIDEPROGRESS},
                     {kSwitchOff, kSwitchOn, kNotChecked}, Waits({{10, 1000}})},
        IgnitionCase{"RuntimeNotStarted", "BMS01B", nullptr, {Trouble::RuntimeNotStarted}, 0, {STATUS_MODE_PROGRESS},
                     {kSwitchOff, kNotChecked}, {}},
        // Passed on by the two outer waits, caught by the cycle's entry point.
        IgnitionCase{"FatalErrorWhileWaitingForOff", "BMS01B", nullptr, {Trouble::QueryFatal, 1}, 0,
                     {STATUS_MODE_PROGRESS}, {kSwitchOff}, {}}),
    [](const ::testing::TestParamInfo<IgnitionCase>& param) { return std::string(param.param.name); });

}  // namespace
