/*
 * Exercises the report library through its four exported calls, which must come in order:
 * FENNIKHARVELCreateDLL starts a session with the program folder, the ini path, an open log and
 * seven flags; FENNIKHARVELCreateXMLData builds one report; FENNIKHARVELSendXMLDataToDBL writes it
 * as a file into the outbox; FENNIKHARVELDestroyDLL ends the session. Each test works in a fresh
 * temporary folder whose log/Outbox is the outbox unless the ini names another. Report files are
 * read back as text and checked tag by tag, or parsed as XML where escaping matters.
 */
#include "fennikharvel/FennikHarvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Xml11Chars.h"
#include "XmlReadBack.h"
#include "win32/CodePage.h"

namespace {

namespace fs = std::filesystem;

// Lists the entries of a folder, or nothing if it is missing, so a test can expect zero files
// without checking first; sorting removes the directory iterator's unspecified order.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The text of <tag>...</tag>, or "(absent)".
std::string field(const std::string& xml, const std::string& tag) {
    // Only the first occurrence counts, and a tag written with attributes or as an empty element
    // reads as absent. Example: for "<A>1</A>" and tag A, start is 0, end is 4, and substr(3, 4 -
    // 0 - 3) gives "1".
    const std::string open = "<" + tag + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos) return "(absent)";
    const auto end = xml.find("</" + tag + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

class FennikHarvelTest : public ::testing::Test {
protected:
    // The log folder must exist before the log is opened; an ASSERT here ends the test before its
    // body runs.
    void SetUp() override {
        programFolder = CString(win32::Utf8ToWide(temp.path().string()));
        iniPath = CString(win32::Utf8ToWide((temp / "Kestrin.ini").string()));
        fs::create_directories(temp / "log");
        ASSERT_TRUE(log.Open(CString(win32::Utf8ToWide((temp / "log" / "Kestrin.log").string())),
                             CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }
    // Ends any session an early ASSERT left open; a destroy without a session returns 0, as the
    // last test shows, and the result is ignored here.
    void TearDown() override { FENNIKHARVELDestroyDLL(); }

    // One complete report with the texts given.
    int send(const CString* xml, const CString* logCopy) {
        // Returns -100, -101 or -102 for a failed start, build or end, so an expectation of 0
        // shows which step failed. The flags 1, 3, 0, 1, 1, 0, 1 come back in order as Flag4,
        // DebugLevel, Testing, Flag7, EuroVI, EPA10 and EUROMOT4.
        if (!FENNIKHARVELCreateDLL(&programFolder, &iniPath, &log, 1, 3, 0, 1, 1, 0, 1)) return -100;
        // status stays empty to show an empty value is still written, and ticket holds &, < and >
        // to show they are escaped.
        const CString runtime(L"5.2"), variant(L"SUP"), code(L"020000009"), fin(L"XQW66660123456789"), status,
            version(L"017"), part(L"A0014464502"), kind(L"PRO"), failed(L"true"), ticket(L"T-1 & <2>"),
            job(L"PRO_PARA");
        if (!FENNIKHARVELCreateXMLData(&runtime, &variant, &code, &fin, &status, &version, 3, &part, &kind, &failed,
                                       &ticket, 1, &job, xml, logCopy)) {
            return -101;
        }
        // The session is ended whatever the send returned; a send's result is only passed on when
        // the end succeeds.
        const int sent = FENNIKHARVELSendXMLDataToDBL();
        return FENNIKHARVELDestroyDLL() ? sent : -102;
    }

    TempDir temp;
    CString programFolder;
    CString iniPath;
    // Kept open across the library's calls, which write into it; tests close it before reading the
    // file back.
    CStdioFile log;
};

TEST_F(FennikHarvelTest, OneReportIsOneFileWithEveryArgumentBesideTheLog) {
    const CString logCopy(L"SGFsbG8=");
    ASSERT_EQ(send(nullptr, &logCopy), 0);

    // With no OutboxFolder in the ini, reports go to log/Outbox beside the log file.
    const auto files = filesIn(temp / "log" / "Outbox");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".xml");
    const std::string xml = TempDir::read(files[0]);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ProgramFolder", temp.path().string()}, {"Flag4", "1"}, {"DebugLevel", "3"}, {"Testing", "0"},
        {"Flag7", "1"}, {"EuroVI", "1"}, {"EPA10", "0"}, {"EUROMOT4", "1"},
        {"RuntimeVersion", "5.2"}, {"Variant", "SUP"}, {"ReturnCode", "020000009"}, {"FIN", "XQW66660123456789"},
        {"FlashStatus", ""}, {"Version", "017"}, {"DataHistory", "3"}, {"PartNumber", "A0014464502"},
        {"DataKind", "PRO"}, {"Failed", "true"}, {"TicketNumber", "T-1 &amp; &lt;2&gt;"}, {"Online", "1"},
        {"JobKind", "PRO_PARA"}, {"XmlBase64", "(absent)"}, {"LogBase64", "SGFsbG8="},
    };
    // Streaming the tag names the one that failed.
    for (const auto& [tag, value] : expected) EXPECT_EQ(field(xml, tag), value) << tag;
    EXPECT_EQ(field(xml, "AppIniPath"), (temp / "Kestrin.ini").string());
}

// The report is written through the program's escaper: a value with the characters XML 1.1
// restricts or reads as line ends, and with a file name's bytes that are no UTF-8, reads back
// the same as in the program's documents (the bytes as their Windows-1252 characters).
TEST_F(FennikHarvelTest, AReportReadsBackItsValuesUnderEitherVersion) {
    // U+0001 comes back as '?', while U+007F, U+0084, U+0085, U+009F, U+2028, tab, CR and LF come
    // back unchanged; the lone surrogates 0xDCE4 and 0xDC81 come back as U+00E4 and U+0081.
    const CString value(std::wstring(L"a\x01\x7F\x84\x85\x9F\u2028\t\r\n") + static_cast<wchar_t>(0xDCE4) +
                        static_cast<wchar_t>(0xDC81) + L"&<\"z");
    const std::string expected = win32::WideToUtf8(L"a?\x7F\x84\x85\x9F\u2028\t\r\n\u00E4\x81&<\"z");
    ASSERT_EQ(send(nullptr, &value), 0);
    const auto files = filesIn(temp / "log" / "Outbox");
    ASSERT_EQ(files.size(), 1u);
    const std::string xml = TempDir::read(files[0]);
    const XmlReadBack back = ReadBackXml(xml);
    ASSERT_TRUE(back.wellFormed) << back.error;
    EXPECT_EQ(back.Text("LogBase64"), expected);
    // An empty text means no character of the file breaks XML 1.1's rules.
    EXPECT_EQ(Xml11CharFault(win32::Utf8ToWide(xml)), "");
}

TEST_F(FennikHarvelTest, EveryReportGetsAFileOfItsOwnAndNoTemporaryFileStays) {
    const CString xml(L"PFg+"), empty;
    // First report without attachments, second with both; a temporary file left behind by either
    // would make the count below more than two.
    ASSERT_EQ(send(nullptr, nullptr), 0);
    ASSERT_EQ(send(&xml, &empty), 0);
    const auto files = filesIn(temp / "log" / "Outbox");
    ASSERT_EQ(files.size(), 2u);
    const std::string first = TempDir::read(files[0]);
    const std::string second = TempDir::read(files[1]);
    EXPECT_EQ(field(first, "LogBase64"), "(absent)");
    EXPECT_EQ(field(second, "XmlBase64"), "PFg+");
    EXPECT_EQ(field(second, "LogBase64"), "");   // an empty copy is still an attachment
}

TEST_F(FennikHarvelTest, TheProgramIniChoosesTheOutbox) {
    // On this test's paths the drive-prefixed value resolves to the same temporary folder, as the
    // expected outbox shows.
    std::string absolute = "D:" + (temp / "abs" / "out").string();   // a drive: absolute, whatever follows
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    const std::pair<std::string, fs::path> cases[] = {
        {"reports\\out", temp / "reports" / "out"},   // relative to the program's folder
        {absolute, temp / "abs" / "out"},
    };
    for (const auto& [value, outbox] : cases) {
        // Rewritten before each case, with CRLF line ends as in a Windows ini file.
        temp.write("Kestrin.ini", "[FennikHarvel]\r\nOutboxFolder=" + value + "\r\n");
        ASSERT_EQ(send(nullptr, nullptr), 0) << value;
        EXPECT_EQ(filesIn(outbox).size(), 1u) << value;
    }
    // The default outbox is never made when the ini names another.
    EXPECT_FALSE(fs::exists(temp / "log" / "Outbox"));
}

TEST_F(FennikHarvelTest, AnOutboxThatCannotBeMadeFailsTheStartAndIsLogged) {
    // A plain file where the outbox folder belongs makes the start fail.
    temp.write("log/Outbox", "a file in the way");
    EXPECT_EQ(FENNIKHARVELCreateDLL(&programFolder, &iniPath, &log, 1, 3, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(FENNIKHARVELDestroyDLL(), 0);
    // Closing flushes the log before it is read back as UTF-16LE text.
    log.Close();
    const std::wstring text = win32::Utf16leToWide(TempDir::read(temp / "log" / "Kestrin.log"));
    EXPECT_NE(text.find(L"FennikHarvel: the outbox"), std::wstring::npos);
}

TEST_F(FennikHarvelTest, AReportThatCannotBeWrittenIsAFailureAndIsLogged) {
    const CString t(L"x");
    ASSERT_EQ(FENNIKHARVELCreateDLL(&programFolder, &iniPath, &log, 1, 3, 0, 1, 0, 0, 0), 1);
    ASSERT_EQ(FENNIKHARVELCreateXMLData(&t, &t, &t, &t, &t, &t, 0, &t, &t, &t, &t, 0, &t, nullptr, nullptr), 1);
    // The outbox is made at start, so removing it here makes only the write fail while the session
    // stays up: destroy still returns 1.
    fs::remove(temp / "log" / "Outbox");   // gone between the start and the send: a file in its place
    temp.write("log/Outbox", "a file in the way");
    EXPECT_LT(FENNIKHARVELSendXMLDataToDBL(), 0);
    EXPECT_EQ(FENNIKHARVELDestroyDLL(), 1);
    log.Close();
    const std::wstring text = win32::Utf16leToWide(TempDir::read(temp / "log" / "Kestrin.log"));
    EXPECT_NE(text.find(L"FennikHarvel: the report cannot be written"), std::wstring::npos) << text;
}

TEST_F(FennikHarvelTest, CallsOutOfOrderFailWithoutWritingAnything) {
    const CString t(L"x");
    // Before any start, build and send fail and destroy returns 0.
    EXPECT_EQ(FENNIKHARVELCreateXMLData(&t, &t, &t, &t, &t, &t, 0, &t, &t, &t, &t, 0, &t, nullptr, nullptr), 0);
    EXPECT_LT(FENNIKHARVELSendXMLDataToDBL(), 0);
    EXPECT_EQ(FENNIKHARVELDestroyDLL(), 0);

    ASSERT_EQ(FENNIKHARVELCreateDLL(&programFolder, &iniPath, &log, 1, 3, 0, 1, 0, 0, 0), 1);
    EXPECT_LT(FENNIKHARVELSendXMLDataToDBL(), 0);   // nothing built yet
    // A null argument fails the build but not the session, which still ends with 1.
    EXPECT_EQ(FENNIKHARVELCreateXMLData(&t, nullptr, &t, &t, &t, &t, 0, &t, &t, &t, &t, 0, &t, nullptr, nullptr), 0);
    EXPECT_EQ(FENNIKHARVELDestroyDLL(), 1);
    EXPECT_TRUE(filesIn(temp / "log" / "Outbox").empty());
}

}  // namespace
