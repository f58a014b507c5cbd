// The engine identification entries of a job: clearing, the two log forms at the debug
// levels that show them differently, and the coding status of a locked fuel map.
#include <ctime>
#include <string>
#include <vector>

#include "JobFixture.h"
#include "emission/EngineIdentData.h"
#include "win32/Clock.h"

namespace {

// A fixed clock makes the time prefix of every log line predictable.
constexpr std::time_t kNow = 1700000000;

// Six entries, each with its own case: a valid entry with hex, a read but invalid entry, a valid
// entry with empty hex.
EngineIdentData FilledEntries() {
    EngineIdentData data;
    data[ENGINE_IDENT_MIN] = {L"47193012345678", L"0x34 0x37", 1};
    data[ENGINE_IDENT_CALID] = {L"CAL001", L"0x43 0x41", 1};
    data[ENGINE_IDENT_CVN] = {L"1A2B3C4D", L"0x1A 0x2B 0x3C 0x4D", 1};
    data[ENGINE_IDENT_CERTIFICATION_NUMBER] = {L"CERT-7", L"", 0};   // read but not valid: not logged
    data[ENGINE_IDENT_CODING_STATUS] = {L"X6", L"", 1};
    data[ENGINE_IDENT_ID_CODE] = {L"ID42", L"", 1};                  // never logged
    return data;
}

}  // namespace

class EngineIdentTest : public JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        // TearDown hands an empty function back, so later tests get the real clock again.
        win32::SetClockForTesting([] { return kNow; });
    }
    void TearDown() override {
        win32::SetClockForTesting({});
        JobFixture::TearDown();
    }

    // Splits on CRLF; a last piece without CRLF is dropped, and an empty log gives no lines.
    std::vector<std::wstring> LogLines() const {
        const std::wstring text = LogText();
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // Formats kNow as HHMMSS in local time, matching the time at the start of each log line.
    static std::wstring Time() { return win32::FormatLocalTime(L"%H%M%S", kNow); }
    CDCFlashData& engine() { return theApp.m_FlashData; }
};

TEST_F(EngineIdentTest, ClearingEmptiesEveryEntry) {
    EngineIdentData data = FilledEntries();
    // Clearing returns 1 and writes nothing to the log.
    EXPECT_EQ(engine().ClearEngineIdentData(&data), 1);
    for (const EngineIdentEntry& entry : data.entries) {
        EXPECT_TRUE(entry.m_strValue.IsEmpty());
        EXPECT_TRUE(entry.m_strHex.IsEmpty());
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
    // The Short form logs only Motornummer and CAL-ID; Full adds CVN and CodingStatus, each with
    // its hex in brackets, empty brackets when the hex is empty. At debug level 4 the method's
    // name follows the time.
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
        // Reopening the log before each case makes the compared lines that case's alone.
        theApp.m_LogFile.Close();
        OpenLog();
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
    // The match ignores case but needs the leading blank and the word LOCKED; UNLOCKED, or a
    // status marked not read, leaves the coding status empty.
    const Case cases[] = {
        {1, L" ECU is in EURO LOCKED state", L"X6"},
        {1, L" ecu is in euro locked state", L"X6"},
        {1, L"ECU is in EURO LOCKED state", L""},    // the leading blank belongs to the text
        {1, L" ECU is in EURO UNLOCKED state", L""},
        {0, L" ECU is in EURO LOCKED state", L""},   // a status that was not read counts for nothing
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        EngineIdentData data;
        EXPECT_EQ(engine().ApplyCodingStatusRule(test.valid, test.status, &data), 1);
        const EngineIdentEntry& entry = data[ENGINE_IDENT_CODING_STATUS];
        EXPECT_EQ(std::wstring(entry.m_strValue.GetString()), test.codingStatus);
        // An expected code that is not empty means the entry is valid; an empty one means it is
        // not.
        EXPECT_EQ(entry.m_bValid, *test.codingStatus ? 1 : 0);
        EXPECT_TRUE(entry.m_strHex.IsEmpty());
    }
}
