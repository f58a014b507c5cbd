/*
 * Drives two parts of the job's data handling through tables of cases on the global app object.
 * ReadDataHistory and ReadTicketNumber take the history and the ticket from markers in the data
 * file's own name and log both. IsEffectiveDateValid resolves a pattern to the matching file and
 * refuses data older than thirty days unless the check is off.
 */
#include <gtest/gtest.h>

#include <string>

#include "DataJobFixture.h"

namespace {

class DataFileNameTest : public DataJobFixture {};

TEST_F(DataFileNameTest, HistoryAndTicketComeFromTheMarkersOfTheFileName) {
    struct Case {
        int dcFlash;
        int online;
        const wchar_t* dataFile;
        const wchar_t* history;
        const wchar_t* ticket;
    };
    // "#V" and "#T" markers count offline, online and for DC-flash. In "#FXQW1#T12.3.cod#V1" the
    // ticket stops at its first dot (12) and the history takes what remains (1).
    const Case cases[] = {
        {1, 0, L"/t/pro/#FXQW1#E0014464502#DMCM21T#V003#T4711.pro", L"003", L"4711"},
        {0, 0, L"/t/Morvik/#FXQW1#V012#T0815.cod", L"012", L"0815"},
        {1, 1, L"/online/#FXQW1#E1#DMCM21T#V003#T99.pro", L"003", L"99"},
        // An online coding file marks them with "_V" and "_T" ...
        {0, 1, L"/t/XQW1_V003_T4711.cod", L"003", L"4711"},
        // ... which count nowhere else.
        {0, 0, L"/t/XQW1_V003_T4711.cod", L"", L""},
        {1, 1, L"/t/XQW1_V003_T4711.pro", L"", L""},
        // Markers in lower case count; the history is cut by length, the ticket at its dot.
        {0, 1, L"/t/xqw1_v07.cod", L"07.", L""},
        {0, 1, L"/t/XQW1_T4711", L"", L"4711"},
        {0, 0, L"/t/#FXQW1#T12.3.cod#V1", L"1", L"12"},
        // Only the file's own name is read.
        {0, 1, L"/data/_V999_T1/XQW1.cod", L"", L""},
        {0, 0, L"#FXQW1#V5", L"5", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.dataFile));
        CKestrinApp& app = theApp;
        app.m_bDcFlash = c.dcFlash;
        app.m_bOnline = c.online;
        app.m_sDataFileName = c.dataFile;
        // Both readers return 1 on every row, even when a marker is absent and the value comes out
        // empty.
        EXPECT_EQ(app.ReadDataHistory(), 1);
        EXPECT_EQ(app.ReadTicketNumber(), 1);
        EXPECT_EQ(app.m_sDataHistory, c.history);
        EXPECT_EQ(app.m_sTicketNumber, c.ticket);
        // History and ticket are logged in one block, each line ended by CRLF, so this also checks
        // their order.
        EXPECT_NE(LogText().find(std::wstring(L"Historie des Datensatzes: ") + c.history + L"\r\nTicketnummer: " + c.ticket +
                                 L"\r\n"),
                  std::wstring::npos);
    }
}

class BestBeforeTest : public DataJobFixture {};

TEST_F(BestBeforeTest, DataOlderThanThirtyDaysAreRefusedWhileTheCheckIsOn) {
    struct Case {
        const char* name;
        std::time_t written;
        int check;
        int result;
    };
    // The limit is inclusive: data exactly 30 days old pass and one second more fails. A time
    // after kNow also passes.
    const Case cases[] = {
        {"written a day ago", kNow - kDay, 1, 1},
        {"written exactly 30 days ago", kNow - 30 * kDay, 1, 1},
        {"one second older", kNow - 30 * kDay - 1, 1, 0},
        {"a year old", kNow - 365 * kDay, 1, 0},
        {"written in the future", kNow + kDay, 1, 1},
        {"one second older, check switched off", kNow - 30 * kDay - 1, 0, 1},
        {"dated 1800-01-01", -5364662400, 1, 0},
        {"dated 1800-01-01, check switched off", -5364662400, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Lay(m_dir / "data", {{"XQW1_V003.cod", {"", c.written}}});
        theApp.m_bMhdCheck = c.check;
        // The lower-case pattern still finds XQW1_V003.cod, and the call replaces path with that
        // file's full name.
        CString path = Wide(m_dir / "data" / "xqw1*.cod");
        EXPECT_EQ(theApp.IsEffectiveDateValid(&path), c.result);
        EXPECT_EQ(path, Wide(m_dir / "data" / "XQW1_V003.cod"));
        const std::wstring log = LogText();
        // Old data log the age text even with the check off, next to the note that the check is
        // off. Only a refusal shows the OK-button text.
        EXPECT_EQ(log.find(L"Daten älter als 30 Tage") != std::wstring::npos, c.result == 0 || c.check == 0);
        EXPECT_EQ(log.find(L"MHD-Prüfung über INI-File deaktiviert") != std::wstring::npos, c.check == 0);
        EXPECT_EQ(log.find(L">>>OK-BUTTON") != std::wstring::npos, c.result == 0);
        EXPECT_EQ(SentReturnCode(), "(none)");
    }
}

TEST_F(BestBeforeTest, AMissingDataFileIsRefused) {
    CString path = Wide(m_dir / "data" / "XQW1*.cod");
    EXPECT_EQ(theApp.IsEffectiveDateValid(&path), 0);
    EXPECT_EQ(path, Wide(m_dir / "data" / "XQW1*.cod"));
    EXPECT_NE(LogText().find(L"[Text 54901]"), std::wstring::npos);
    EXPECT_EQ(SentReturnCode(), "(none)");
}

}  // namespace
