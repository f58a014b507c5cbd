#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "JobFixture.h"
#include "StatusRecorder.h"
#include "UnshownCharacters.h"

namespace {

// Standard base64 back to bytes (the test's own decoder, independent of the encoder).
std::string Decode(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char ch : text) {
        if (ch == '=') break;
        bits = (bits << 6) | static_cast<unsigned>(alphabet.find(ch));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

class ReturnDocumentationTest : public JobFixture {
protected:
    // A new job in the same folders: no outbox, an empty program ini, a new log.
    void StartAgain() {
        std::filesystem::remove_all(m_dir / "Outbox");
        m_dir.write("Kestrin.ini", "");
        ResetJob();
        theApp.m_LogFile.Close();
        OpenLog();
    }
};

TEST_F(ReturnDocumentationTest, AFailedJobSendsItsCodeFirstAndItsLogSecond) {
    CKestrinApp& app = theApp;
    app.m_sReturnCode = L"020000013";
    app.m_sRuntimeVersion = L"5.2";
    app.m_sTicketNumber = L"T4711";
    app.m_FlashData.WriteLog(&app.m_LogFile, 1, L"CKestrinApp", L"Test()", L"Zündung aus \u03a9");

    EXPECT_EQ(app.MakeRueckDoku(1, L"A0014464502", L"017", L"XQW66660123456789  ", L"SUP"), 1);
    EXPECT_EQ(app.m_sReturnCode, L"");
    app.FinishJob(1, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
    EXPECT_EQ(app.m_psLogBase64, nullptr);

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    ExpectFields(reports[0], {
                                 {"ReturnCode", "020000013"}, {"Failed", "true"}, {"FlashStatus", ""},
                                 {"FIN", "XQW66660123456789"}, {"RuntimeVersion", "5.2"}, {"Variant", "SUP"},
                                 {"Version", "017"}, {"PartNumber", "A0014464502"}, {"DataHistory", "-1"},
                                 {"DataKind", "PAR"}, {"JobKind", "PAR_PARA"}, {"TicketNumber", "T4711"},
                                 {"XmlBase64", "(absent)"}, {"LogBase64", "(absent)"},
                             });
    ExpectFields(reports[1], {{"ReturnCode", ""}, {"Failed", "true"}, {"XmlBase64", "(absent)"}});

    // The copy is the ANSI text of the log as it stood, with the first report's lines.
    const std::string copy = Decode(Field(reports[1], "LogBase64"));
    const std::string log = win32::WideToAnsi(LogText());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(log.substr(0, copy.size()), copy);
    EXPECT_NE(copy.find("Z\xFCndung aus ?"), std::string::npos);
    EXPECT_NE(copy.find("Fehlernummer Applikation: 020000013"), std::string::npos);
    EXPECT_NE(copy.find("ReturnCode:-1"), std::string::npos);
    EXPECT_NE(copy.find("Die R\xFC" "ckdokumentation wurde erfolgreich durchgef\xFChrt."), std::string::npos);
    EXPECT_EQ(copy.find('\xFF'), std::string::npos);   // no byte-order mark
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.log.b64"));
}

// Once the job state broke (a lost log line, a stop), no report says success, whatever the
// road says: the first report after the break carries 020000003 in place of any step's code,
// the later ones fail as the second report of a failed job does.
TEST_F(ReturnDocumentationTest, NoReportSaysSuccessOnceTheJobStateBroke) {
    struct Case {
        const char* name;
        void (*breakJob)(CJobState&);
        int failed;            // what the road says
        const wchar_t* code;   // the step's code
    };
    const Case cases[] = {
        {"a stop, the road says success", [](CJobState& job) { job.AskStop(); }, 0, L""},
        {"a lost line, the road says success", [](CJobState& job) { job.NoteLogLost(); }, 0, L""},
        {"a lost line, a later step failed", [](CJobState& job) { job.NoteLogLost(); }, 1, L"020000044"},
    };
    CKestrinApp& app = theApp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir / "Outbox");
        app.m_JobState.Reset();
        app.m_bBrokenCodeSent = false;
        c.breakJob(app.m_JobState);
        app.m_sReturnCode = c.code;
        app.MakeRueckDoku(c.failed, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
        app.FinishJob(c.failed, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        ExpectFields(reports[0], {{"ReturnCode", "020000003"}, {"Failed", "true"}, {"FlashStatus", ""}});
        ExpectFields(reports[1], {{"ReturnCode", ""}, {"Failed", "true"}, {"FlashStatus", ""}});
    }
    app.m_JobState.Reset();
}

// A log removed or replaced once the first report went as a success, also while the OK button
// left it closed until the next write: the second report notices it before it says how the
// job went, fails, and carries the job's own log, lines after the loss among them; nothing is
// written at the log's path.
TEST_F(ReturnDocumentationTest, ALogLostAfterTheFirstReportFailsTheSecondWithTheJobsOwnLog) {
    CKestrinApp& app = theApp;
    const auto log = m_dir / "Kestrin.log";
    for (const bool replace : {false, true}) {
        for (const bool afterTheOk : {false, true}) {
            SCOPED_TRACE(std::string(replace ? "replaced" : "removed") + (afterTheOk ? " after the OK" : ""));
            std::filesystem::remove_all(m_dir / "Outbox");
            std::filesystem::remove(log);
            app.m_LogFile.Close();
            app.m_JobState.Reset();
            app.m_bBrokenCodeSent = false;
            OpenLog();
            app.m_FlashData.WriteLogText(&app.m_LogFile, L"before the report\r\n");
            app.MakeRueckDoku(0, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
            if (afterTheOk) {
                app.m_FlashData.WriteLogText(&app.m_LogFile, L"\r\n>>>OK-BUTTON\r\n");
                app.m_LogFile.CloseUntilNextWrite();
            }
            std::filesystem::remove(log);
            if (replace) m_dir.write("Kestrin.log", "another file");
            app.FinishJob(0, L"A0014464502", L"017", L"XQW66660123456789", L"SUP");
            app.m_FlashData.WriteLogText(&app.m_LogFile, L"after the report\r\n");

            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            ExpectFields(reports[0], {{"ReturnCode", ""}, {"Failed", ""}});
            ExpectFields(reports[1], {{"ReturnCode", "020000003"}, {"Failed", "true"}});
            const std::string copy = Decode(Field(reports[1], "LogBase64"));
            EXPECT_NE(copy.find("before the report"), std::string::npos) << copy;
            EXPECT_EQ(copy.find(">>>OK-BUTTON") != std::string::npos, afterTheOk) << copy;
            std::string own;
            ASSERT_TRUE(app.m_LogFile.ReadHeld(&own));
            EXPECT_NE(own.find(win32::WideToUtf16le(L"020000003")), std::string::npos) << "lines after the loss";
            EXPECT_NE(own.find(win32::WideToUtf16le(L"after the report")), std::string::npos);
            EXPECT_EQ(copy.find("another file"), std::string::npos);
            if (replace) {
                EXPECT_EQ(TempDir::read(log), "another file");
            } else {
                EXPECT_FALSE(std::filesystem::exists(log));
            }
        }
    }
    app.m_JobState.Reset();
}

TEST_F(ReturnDocumentationTest, ASuccessfulJobSendsItsFlashStatusAndTheEmissionFlagsSecond) {
    CKestrinApp& app = theApp;
    app.m_bDcFlash = 1;
    app.m_bOnline = 1;
    app.m_sDataHistory = L"003";
    app.m_bEuroVi = 1;
    app.m_bEuroMot4 = 1;

    EXPECT_EQ(app.MakeRueckDoku(0, L"A1", L"", L"   ", L""), 1);
    CString xml(L"PFhNTC8+");
    CString logCopy(L"TE9H");
    EXPECT_EQ(app.MakeRueckDoku(0, L"A1", L"", L"", L"", &xml, &logCopy), 1);

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        // A FIN of blanks only goes as the dummy FIN.
        ExpectFields(report, {{"Failed", ""},
                              {"FlashStatus", "FLASH_OK"},
                              {"FIN", "DUMMYFIN00000000"},
                              {"DataHistory", "3"},
                              {"DataKind", "PRO"},
                              {"JobKind", "PRO_PARA"},
                              {"Online", "1"}});
    }
    ExpectFields(reports[0], {{"EuroVI", "0"}, {"XmlBase64", "(absent)"}});
    ExpectFields(reports[1], {{"EuroVI", "1"},
                              {"EPA10", "0"},
                              {"EUROMOT4", "1"},
                              {"XmlBase64", "PFhNTC8+"},
                              {"LogBase64", "TE9H"}});
    // The second report logs no lines of its own.
    const std::wstring log = LogText();
    EXPECT_EQ(log.find(L"Die Daten werden"), log.rfind(L"Die Daten werden"));
}

TEST_F(ReturnDocumentationTest, TheDataHistoryIsSentAsItsLeadingDigits) {
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"", "-1"}, {L"003", "3"}, {L"12x", "12"}, {L"x12", "0"},
        {L" 5", "0"}, {L"-5", "0"}, {L"+7", "0"}, {L"99999999999", "2147483647"},
    };
    for (const auto& [history, sent] : cases) {
        SCOPED_TRACE(win32::WideToUtf8(history));
        std::filesystem::remove_all(m_dir / "Outbox");
        theApp.m_sDataHistory = history;
        theApp.MakeRueckDoku(0, L"", L"", L"XQW1", L"");
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(Field(reports[0], "DataHistory"), sent);
    }
}

TEST_F(ReturnDocumentationTest, MissingSettingsAreSentAsError) {
    m_dir.write("Kestrin.ini", "[FILES]\r\n");
    EXPECT_EQ(theApp.MakeRueckDoku(0, L"", L"", L"", L""), 1);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Field(reports[0], "FIN"), "ERROR");
    EXPECT_EQ(Field(reports[0], "FlashStatus"), "ERROR");
}

TEST_F(ReturnDocumentationTest, AReportBeforeThisJobsLogExistsAttachesNoEarlierLog) {
    CKestrinApp& app = theApp;
    app.m_LogFile.Close();
    // An earlier job's log lies where this job's log will be; this job has not set it up yet.
    m_dir.write("Kestrin.log", win32::WideToUtf16le(L"\uFEFFEarlier job, FIN XQW1\r\n"));
    m_dir.write("Kestrin.log.b64", "kept");
    app.m_FlashData.m_strLogFilePath.Empty();
    app.m_sReturnCode = L"020000003";

    app.EndJobOnFailure(L"020000003", L"", L"", L"", L"");

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000003");
    EXPECT_EQ(Field(reports[1], "LogBase64"), "(absent)");
    EXPECT_EQ(TempDir::read(m_dir / "Kestrin.log.b64"), "kept");
}

TEST_F(ReturnDocumentationTest, SwitchedOffDocumentationSendsNothingAndKeepsTheCode) {
    theApp.m_bRueckDokuDisabled = 1;
    theApp.EndJobOnFailure(L"020000010", L"", L"", L"XQW1", L"");
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(theApp.m_sReturnCode, L"020000010");
    const std::wstring log = LogText();
    const std::wstring line = L"Die R\u00fcckdokumentation ist deaktivert.";
    const auto first = log.find(line);
    ASSERT_NE(first, std::wstring::npos);
    EXPECT_NE(log.find(line, first + 1), std::wstring::npos);   // once per report
}

// Each step of the library that fails: the first report logs its row and the closing row,
// sends nothing, uses up the code and answers 0; the second report fails without a line.
TEST_F(ReturnDocumentationTest, EachFailedStepOfAReportIsLoggedWithItsRow) {
    struct Case {
        const char* step;
        const wchar_t* row;
    };
    const Case cases[] = {
        {"CreateXMLData", L"Die XML-Daten konnten nicht erzeugt werden."},
        {"SendXMLDataToDBL", L"Die XML-Daten konnten nicht an die DBL \u00fcbergeben werden."},
        {"DestroyDLL", L"Die Kommunikationsschicht Fennik konnte nicht beendet werden."},
    };
    const std::wstring closing = L"Die Daten konnten nicht \u00fcber die Schnittstelle Fennik zur\u00fcck dokumentiert werden.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::filesystem::remove_all(m_dir / "Outbox");
        m_dir.write("Kestrin.ini", std::string("[FennikHarvel]\r\nFailAt=") + c.step + "\r\n");
        theApp.m_LogFile.Close();
        OpenLog();
        // A report that was not written leaves its code to the next; one written has carried it.
        const bool written = std::string(c.step) == "DestroyDLL";
        theApp.m_sReturnCode = L"020000013";
        EXPECT_EQ(theApp.MakeRueckDoku(1, L"", L"", L"XQW1", L""), 0);
        EXPECT_EQ(theApp.m_sReturnCode, written ? L"" : L"020000013");
        theApp.m_sReturnCode = L"020000013";
        CString log64(L"TE9H");
        EXPECT_EQ(theApp.MakeRueckDoku(1, L"", L"", L"XQW1", L"", nullptr, &log64), 0);
        EXPECT_EQ(theApp.m_sReturnCode, written ? L"" : L"020000013");

        const std::wstring log = LogText();
        const auto row = log.find(c.row);
        ASSERT_NE(row, std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_EQ(log.find(c.row, row + 1), std::wstring::npos) << "the second report logs no row";
        EXPECT_NE(log.find(closing, row), std::wstring::npos);
        EXPECT_EQ(log.find(L"Die R\u00fcckdokumentation wurde erfolgreich"), std::wstring::npos);
        // Only a failed destroy comes after the report was written.
        EXPECT_EQ(Reports().size(), std::string(c.step) == "DestroyDLL" ? 2u : 0u);
    }
}

// The outbox gone at the first report and back for the second: the second carries the code.
TEST_F(ReturnDocumentationTest, AReportThatCannotStartIsLoggedAndLeavesTheCodeToTheNext) {
    m_dir.write("Outbox", "a file in the way");
    theApp.m_sReturnCode = L"020000013";
    EXPECT_EQ(theApp.MakeRueckDoku(1, L"", L"", L"XQW1", L""), 0);
    EXPECT_EQ(theApp.m_sReturnCode, L"020000013");
    std::filesystem::remove(m_dir / "Outbox");
    CString log64(L"TE9H");
    EXPECT_EQ(theApp.MakeRueckDoku(0, L"", L"", L"XQW1", L"", nullptr, &log64), 1);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000013");
    EXPECT_EQ(Field(reports[0], "Failed"), "true");
    EXPECT_EQ(theApp.m_sReturnCode, L"");
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"Die Kommunikationssicht Fennik konnte nicht initialisiert werden."), std::wstring::npos);
    EXPECT_NE(log.find(L"Die Daten konnten nicht \u00fcber die Schnittstelle Fennik zur\u00fcck dokumentiert werden."),
              std::wstring::npos);
}

// A report that is not written is lost: each one is shown in the status dialog, logged and
// told on stderr with which report it was and the FIN and part number it was for, so that the
// workshop system can send it again, and kept for the operator's last look. A report written
// before the library failed to end is not lost.
TEST_F(ReturnDocumentationTest, AReportThatIsNotWrittenIsShownLoggedAndToldOnStderr) {
    const std::filesystem::path full = m_dir / "full-outbox";
    std::filesystem::create_symlink("/dev/full", full);
    struct Case {
        const char* name;
        std::function<void()> outbox;
        bool lost;
    };
    const Case cases[] = {
        {"an outbox on the full device",
         [&] { m_dir.write("Kestrin.ini", "[FennikHarvel]\r\nOutboxFolder=" + full.string() + "\r\n"); }, true},
        {"a file in the outbox's place", [this] { m_dir.write("Outbox", "a file in the way"); }, true},
        {"the data are not taken", [this] { m_dir.write("Kestrin.ini", "[FennikHarvel]\r\nFailAt=CreateXMLData\r\n"); },
         true},
        {"the report cannot be written",
         [this] { m_dir.write("Kestrin.ini", "[FennikHarvel]\r\nFailAt=SendXMLDataToDBL\r\n"); }, true},
        {"the library does not end", [this] { m_dir.write("Kestrin.ini", "[FennikHarvel]\r\nFailAt=DestroyDLL\r\n"); },
         false},
    };
    const std::wstring row = L"Die R\u00fcckdokumentation konnte nicht geschrieben werden: ";
    const std::wstring firstRow = row + L"erster Bericht, FIN XQW66660123456789, Sachnummer A0014464502";
    const std::wstring secondRow = row + L"zweiter Bericht, FIN XQW1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        c.outbox();
        StatusRecorder status;
        ::testing::internal::CaptureStderr();
        theApp.m_sReturnCode = L"020000013";
        theApp.MakeRueckDoku(1, L"A0014464502", L"", L"XQW66660123456789 ", L"");
        CString log64(L"TE9H");
        theApp.MakeRueckDoku(1, L"", L"", L"XQW1", L"", nullptr, &log64);
        const std::string told = ::testing::internal::GetCapturedStderr();

        const std::wstring log = LogText();
        if (!c.lost) {
            EXPECT_EQ(log.find(row), std::wstring::npos);
            EXPECT_TRUE(status.Texts().empty());
            EXPECT_EQ(told, "");
            EXPECT_TRUE(theApp.m_asReportFailures.empty());
            continue;
        }
        const auto first = log.find(firstRow + L"\r\n");
        ASSERT_NE(first, std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_NE(log.find(secondRow + L"\r\n", first + 1), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_EQ(status.Texts(), (std::vector<StatusText>{{firstRow, 0}, {secondRow, 0}}));
        EXPECT_EQ(told, win32::WideToUtf8(firstRow) + "\n" + win32::WideToUtf8(secondRow) + "\n");
        EXPECT_EQ(theApp.m_asReportFailures, (std::vector<CString>{firstRow, secondRow}));
        EXPECT_TRUE(Reports().empty());
    }
}

// The workshop system reads that line from stderr line by line: whatever the FIN and the part
// number hold, the report's line is one line there, in the log and in the status dialog.
TEST_F(ReturnDocumentationTest, ALostReportIsToldOnOneLineWhateverItsValuesHold) {
    const std::wstring row = L"Die R\u00fcckdokumentation konnte nicht geschrieben werden: ";
    for (const UnshownCharacter& c : UnshownCharacters()) {
        SCOPED_TRACE(c.name);
        StartAgain();
        m_dir.write("Outbox", "a file in the way");
        StatusRecorder status;
        ::testing::internal::CaptureStderr();
        theApp.m_sReturnCode = L"020000013";
        theApp.MakeRueckDoku(1, std::wstring(L"A00144") + c.ch + L"64502", L"", std::wstring(L"XQW6666") + c.ch + L"0123456789",
                             L"");
        const std::string told = ::testing::internal::GetCapturedStderr();

        const std::wstring shown(1, ShownAs(c));
        const std::wstring line =
            row + L"erster Bericht, FIN XQW6666" + shown + L"0123456789, Sachnummer A00144" + shown + L"64502";
        EXPECT_EQ(told, win32::WideToUtf8(line) + "\n");
        EXPECT_NE(LogText().find(L":" + line + L"\r\n"), std::wstring::npos) << win32::WideToUtf8(LogText());
        EXPECT_EQ(status.Texts(), (std::vector<StatusText>{{line, 0}}));
    }
}

}  // namespace
