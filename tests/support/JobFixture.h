#pragma once
// A job of the program in a temporary folder: the application object as a new process has
// it, a program ini, an open log (as the environment leaves it) and the outbox of the return
// documentation beside the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "FreshApp.h"
#include "JobRecords.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

// The access values of the security services, as the program ini of a workshop holds them.
inline constexpr const char* kSecurityAccessSection =
    "[SecurityAccess]\r\nCPC0=37254\r\nCPC301T=28460\r\nCPC302T=5162\r\nCPC501T=52937\r\nCPC301T_Reload=27315\r\n";

class JobFixture : public ::testing::Test {
protected:
    JobFixture() = default;
    // The thesaurus holds the test's own texts too ("id\ttext\n" lines).
    explicit JobFixture(const std::string& moreThesaurusLines)
        : m_thesaurus(m_dir, std::string(kThesaurusLines) + moreThesaurusLines) {}

    void SetUp() override {
        ASSERT_TRUE(m_thesaurus.ready());
        m_dir.write("Kestrin.ini", std::string("[Online]\r\nDummyFIN=DUMMYFIN00000000\r\nFlashStatusOk=FLASH_OK\r\n") +
                                       kSecurityAccessSection);
        ResetJob();
        OpenLog();
    }

    void TearDown() override {
        theApp.m_LogFile.Close();
        ResetApplication(theApp);
        theApp.m_bWordalCreated = 0;
    }

    // A new job in the test's folder: the application object as a new process has it, with the
    // test's program folder, ini, .mod file, temporary folder and thesaurus. The log keeps what
    // it is.
    void ResetJob() {
        CKestrinApp& app = theApp;
        ResetApplication(app);
        app.m_hThesaurus = m_thesaurus.handle();
        app.m_bWordalCreated = 1;   // the test's thesaurus stands for the started text library
        app.m_sProgramFolder = Wide(m_dir.path());
        app.m_sExePath = Wide(m_dir / "Kestrin");
        app.m_sAppIniPath = Wide(m_dir / "Kestrin.ini");
        app.m_sModFilePath = Wide(m_dir / "Kestrin.mod");
        app.m_sTempPath = Wide(m_dir / "temp");
    }

    // Opens the job's log the way the environment does: a new file with its byte-order mark.
    void OpenLog() {
        CKestrinApp& app = theApp;
        app.m_sLogFilePath = Wide(m_dir / "Kestrin.log");
        app.m_FlashData.m_strLogFilePath = app.m_sLogFilePath;
        ASSERT_TRUE(app.m_LogFile.Open(app.m_sLogFilePath, CStdioFile::modeCreate | CStdioFile::modeWrite |
                                                                CStdioFile::shareDenyNone | CStdioFile::typeBinary));
        const unsigned char mark[] = {0xFF, 0xFE};
        app.m_LogFile.Write(mark, sizeof mark);
        app.m_LogFile.Flush();
    }

    static CString Wide(const std::filesystem::path& path) { return CString(win32::WidePath(path)); }

    // The log as far as it is written.
    std::wstring LogText() const { return ReadLogText(m_dir / "Kestrin.log"); }

    // The reports in the outbox, oldest first.
    std::vector<std::string> Reports() const { return ReadReports(m_dir / "Outbox"); }

    // The text of <tag>...</tag> in a report, or "(absent)".
    static std::string Field(const std::string& report, const std::string& tag) { return ReportField(report, tag); }

    // Each field of the report holds its value ("(absent)": the report has no such field).
    static void ExpectFields(const std::string& report,
                             std::initializer_list<std::pair<const char*, const char*>> fields) {
        for (const auto& [tag, value] : fields) EXPECT_EQ(Field(report, tag), value) << tag;
    }

    // Every id that a line fills with arguments has a text here, worded for the tests, so that
    // a test sees the arguments and not only the id; any other id shows as "[Text <id>]".
    static constexpr const char* kThesaurusLines =
        "54804\tAufruf\n29873\tBeispiele\n2693\tDatei\n51667\tTransferpfad %1%\n"
        "1662\tVersion %1%\n5611\tParameterliste von %1% nicht gelesen\n11095\tVerbindung zu %1%\n"
        "64372\tKeine Verbindung zu %1%\n64499\tSachnummer %1%\n66193\t%1% nicht gestartet\n"
        "66253\tVerbindung zu %1% nicht beendet\n66257\tFIN %1% wird geschrieben\n92645\tEntriegeln von %1%\n"
        "64367\tDatei %1% fehlt\n64546\tKopie von %1% nach %2% misslungen\n148215\tDatenportal %1%\n"
        "152069\tDaten älter als %1% Tage\n";

    TempDir m_dir;
    TestThesaurus m_thesaurus{m_dir, kThesaurusLines};
};
