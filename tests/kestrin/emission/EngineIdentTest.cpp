// The engine identification entries of a job: clearing, the two log forms at the debug
// levels that show them differently, and the coding status of a locked fuel map.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "kestrin/emission/EngineIdentData.h"

namespace {

// Six entries given as value, hex, valid flag and bytes: valid ones with and without hex, one read
// but not valid, and the ID code, so each log form shows what it leaves out.
EngineIdentData FilledEntries() {
    EngineIdentData data;
    data[ENGINE_IDENT_MIN] = {L"47193012345678", L"0x34 0x37", 1, {0x34, 0x37}};
    data[ENGINE_IDENT_CALID] = {L"CAL001", L"0x43 0x41", 1, {0x43, 0x41}};
    data[ENGINE_IDENT_CVN] = {L"1A2B3C4D", L"0x1A 0x2B 0x3C 0x4D", 1, {0x1A, 0x2B, 0x3C, 0x4D}};
    data[ENGINE_IDENT_CERTIFICATION_NUMBER] = {L"CERT-7", L"", 0, {}};   // read but not valid: not logged
    data[ENGINE_IDENT_CODING_STATUS] = {L"X6", L"", 1, {}};
    data[ENGINE_IDENT_ID_CODE] = {L"ID42", L"", 1, {}};                  // never logged
    return data;
}

}  // namespace

// The engine's own methods without an ECU: nothing of the session is started.
class EngineIdentTest : public EngineFixture {
protected:
    // The time every expected log line starts with in these tests.
    static std::wstring Time() { return L"140709"; }
    CDCFlashData& engine() { return Engine(); }
};

TEST_F(EngineIdentTest, ClearingEmptiesEveryEntry) {
    EngineIdentData data = FilledEntries();
    // Clearing returns 1 and must empty every entry, not only the filled ones, without writing a
    // log line.
    EXPECT_EQ(engine().ClearEngineIdentData(&data), 1);
    for (const EngineIdentEntry& entry : data.entries) {
        EXPECT_TRUE(entry.m_strValue.IsEmpty());
        EXPECT_TRUE(entry.m_strHex.IsEmpty());
        EXPECT_TRUE(entry.m_bytes.empty());
        EXPECT_EQ(entry.m_bValid, 0);
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(EngineIdentTest, EachFormLogsItsValidEntries) {
    const std::wstring t = Time();
    const std::wstring c = L":CDCFlashData::LogEngineIdentData():";
    struct Case {
        EngineIdentLogForm form;
        int debugLevel;
        std::vector<std::wstring> lines;
    };
    // The short form logs only engine number and CAL-ID; the full form adds CVN and coding status,
    // each with its hex in brackets, empty brackets when there is none, and leaves out the invalid
    // certification number and the ID code. At debug level 4 class and method come between the
    // time and the text.
    const Case cases[] = {
        {EngineIdentLogForm::Short, 1,
         {t + L":Motornummer                          : 47193012345678",
          t + L":CAL-ID                               : CAL001"}},
        {EngineIdentLogForm::Full, 1,
         {t + L":Motornummer                          : 47193012345678 [0x34 0x37]",
          t + L":CAL-ID                               : CAL001 [0x43 0x41]",
          t + L":CVN                                  : 1A2B3C4D [0x1A 0x2B 0x3C 0x4D]",
          t + L":CodingStatus                         : X6 []"}},
        {EngineIdentLogForm::Short, 4,
         {t + c + L"Motornummer                          : 47193012345678",
          t + c + L"CAL-ID                               : CAL001"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.debugLevel);
        // The cases share one test, so the log is cleared to compare only this case's lines.
        ClearLog();
        theApp.m_nDebugLevel = test.debugLevel;
        EngineIdentData data = FilledEntries();
        EXPECT_EQ(engine().LogEngineIdentData(&data, test.form), 1);
        EXPECT_EQ(LogLines(), test.lines);
    }
}

TEST_F(EngineIdentTest, ALockedFuelMapMakesTheCodingStatus) {
    struct Case {
        int valid;
        const wchar_t* status;
        const wchar_t* codingStatus;
    };
    // The status is compared without regard to letter case but with its leading blank; X6 comes
    // only from a valid status that reads as locked.
    const Case cases[] = {
        {1, L" ECU is in EURO LOCKED state", L"X6"},
        {1, L" ecu is in euro locked state", L"X6"},
        {1, L"ECU is in EURO LOCKED state", L""},    // the leading blank belongs to the text
        {1, L" ECU is in EURO UNLOCKED state", L""},
        {0, L" ECU is in EURO LOCKED state", L""},   // a status that was not read counts for nothing
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        // Fresh records each case, so an empty coding status means the rule left the entry empty.
        EngineIdentData data;
        engine().m_UDSIdentData.m_bFuelmapStatusValid = test.valid;
        engine().m_UDSIdentData.m_strFuelmapStatus = test.status;
        EXPECT_EQ(engine().ApplyCodingStatusRule(&data), 1);
        const EngineIdentEntry& entry = data[ENGINE_IDENT_CODING_STATUS];
        EXPECT_EQ(std::wstring(entry.m_strValue.GetString()), test.codingStatus);
        // Valid exactly when a coding status was set, and the rule never fills hex.
        EXPECT_EQ(entry.m_bValid, *test.codingStatus ? 1 : 0);
        EXPECT_TRUE(entry.m_strHex.IsEmpty());
    }
}
