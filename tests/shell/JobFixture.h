#pragma once
// A job of the program in a temporary folder: the application object as a new process has
// it, a program ini, an open log (as the environment leaves it) and the outbox of the return
// documentation beside the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "FreshApp.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "shell/KestrinApp.h"
#include "win32/CodePage.h"

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_thesaurus.ready());
        m_dir.write("Kestrin.ini", "[Online]\r\nDummyFIN=DUMMYFIN00000000\r\nFlashStatusOk=FLASH_OK\r\n");
        ResetJob();
        OpenLog();
    }

    void TearDown() override {
        theApp.m_LogFile.Close();
        ResetApplication(theApp);
    }

    // A new job in the test's folder: the application object as a new process has it, with the
    // test's program folder, ini, .mod file, temporary folder and thesaurus. The log keeps what
    // it is.
    void ResetJob() {
        CKestrinApp& app = theApp;
        ResetApplication(app);
        app.m_hThesaurus = m_thesaurus.handle();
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

    static CString Wide(const std::filesystem::path& path) { return CString(win32::Utf8ToWide(path.string())); }

    // The log as far as it is written.
    std::wstring LogText() const {
        std::string bytes = TempDir::read(m_dir / "Kestrin.log");
        if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) bytes.erase(0, 2);
        return win32::Utf16leToWide(bytes);
    }

    // The reports in the outbox, oldest first.
    std::vector<std::string> Reports() const {
        std::vector<std::filesystem::path> files;
        const auto outbox = m_dir / "Outbox";
        if (std::filesystem::is_directory(outbox)) {
            for (const auto& entry : std::filesystem::directory_iterator(outbox)) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> reports;
        for (const auto& file : files) reports.push_back(TempDir::read(file));
        return reports;
    }

    // The text of <tag>...</tag> in a report, or "(absent)".
    static std::string Field(const std::string& report, const std::string& tag) {
        const std::string open = "<" + tag + ">";
        const auto start = report.find(open);
        if (start == std::string::npos) return "(absent)";
        const auto end = report.find("</" + tag + ">", start);
        return report.substr(start + open.size(), end - start - open.size());
    }

    // Each field of the report holds its value ("(absent)": the report has no such field).
    static void ExpectFields(const std::string& report,
                             std::initializer_list<std::pair<const char*, const char*>> fields) {
        for (const auto& [tag, value] : fields) EXPECT_EQ(Field(report, tag), value) << tag;
    }

    TempDir m_dir;
    TestThesaurus m_thesaurus{m_dir, "54804\tAufruf\n29873\tBeispiele\n2693\tDatei\n51667\tTransferpfad %1%\n"};
};
