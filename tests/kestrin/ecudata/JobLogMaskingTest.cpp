// The job's log writer masks the job's secrets in every line and raw write, and masks the whole
// file where it stands once the job has learnt a secret late: through the file it holds, never
// the file at its path, and without moving a byte of it.
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackBackend.h"
#include "TempDir.h"
#include "Workshop.h"
#include "afx/JobSecrets.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/JobLogFile.h"
#include "plinth/Plinth.h"
#include "common/ConfigZKBData.h"
#include "win32/CodePage.h"
#include "win32/Computer.h"

namespace {

namespace fs = std::filesystem;

// The file's bytes in every reading a reader of the log may take: UTF-16LE at either alignment
// and single Windows-1252 bytes, each in lower case.
std::vector<std::wstring> Readings(const std::string& bytes) {
    std::vector<std::wstring> readings;
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
        const std::string_view units = std::string_view(bytes).substr(std::min(from, bytes.size()));
        readings.push_back(win32::Utf16leToWide(units.substr(0, units.size() & ~std::size_t{1})));
    }
    readings.push_back(win32::AnsiToWide(bytes));
    for (std::wstring& reading : readings) {
        std::wstring lower;
        for (const wchar_t ch : reading) {
            if (ch != 0) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
        }
        reading = lower;
    }
    return readings;
}

bool SpellsAnywhere(const std::string& bytes, const std::wstring& lowerSecret) {
    for (const std::wstring& reading : Readings(bytes)) {
        if (reading.find(lowerSecret) != std::wstring::npos) return true;
    }
    return false;
}

class JobLogMasking : public ::testing::Test {
protected:
    void SetUp() override {
        afx::ForgetJobSecrets();
        m_engine.m_strLogFilePath = CString(Path().wstring());
        ASSERT_TRUE(m_log.Open(Path().wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }
    void TearDown() override {
        m_log.Close();
        afx::ForgetJobSecrets();
    }
    fs::path Path() const { return m_dir / "job.log"; }

    TempDir m_dir;
    CDCFlashData m_engine;
    CJobLogFile m_log{m_engine};
};

// Lines in every form a writer hands over, written before the secret was known: UTF-16 lines,
// a byte-order mark, a line of single bytes, an odd byte that shifts the UTF-16 behind it. The
// whole masking finds the name in each of them, changes no length, writes through the file
// the job holds (moved away by then, another file at its path) and leaves later lines at the end.
TEST_F(JobLogMasking, ASecretLearntLateIsMaskedInEveryLineWrittenBefore) {
    m_log.Write("\xFF\xFE", 2);
    m_log.WriteString(L"090000:Wartung für Herrn QUARRINGTON\r\n");
    const std::string ansi = "090001:Rückruf an Quarr\xADington, 0711 17-0\r\n";
    m_log.Write(ansi.data(), static_cast<UINT>(ansi.size()));
    m_log.Write("x", 1);
    m_log.WriteString(L"090002:Pfad /werkstatt/Quarrington/Kestrin, 𝔔uarrington\r\n");
    m_log.WriteString(L"090003:Eri\u00A4ka sagt: 0711 17-0 und 4711\r\n");
    m_log.Flush();
    const std::string before = TempDir::read(Path());
    ASSERT_TRUE(SpellsAnywhere(before, L"quarrington"));

    const fs::path moved = m_dir / "moved.log";
    fs::rename(Path(), moved);
    std::ofstream(Path()) << "Quarrington stands here, in another file\n";
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"0711 17-0");
    afx::AddJobSecret(L"Erika");
    std::string copy;
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));

    const std::string after = TempDir::read(moved);
    EXPECT_EQ(copy, after) << "the copy is the file as the masking left it";
    ASSERT_EQ(after.size(), before.size());
    for (const wchar_t* secret : {L"quarrington", L"uarrington", L"0711 17-0", L"eri¤ka"}) {
        EXPECT_FALSE(SpellsAnywhere(after, secret)) << win32::WideToUtf8(secret);
    }
    EXPECT_EQ(TempDir::read(Path()), "Quarrington stands here, in another file\n");
    // Only letters and digits became "*": the lines keep their places and their other characters.
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (after[at] != before[at]) {
            EXPECT_TRUE(after[at] == '*' || after[at] == '\0') << at;
        }
    }
    const std::wstring text = win32::Utf16leToWide(std::string_view(after).substr(0, 2 + win32::WideToUtf16le(L"090000:Wartung für Herrn QUARRINGTON\r\n").size()));
    EXPECT_EQ(text, L"\xFEFF" L"090000:Wartung für Herrn ***********\r\n");
    EXPECT_NE(Readings(after)[2].find(L"4711"), std::wstring::npos) << "what spells no secret stays";

    // The job learns that its log is no longer at its path; the line still lands in its file.
    EXPECT_THROW(m_log.WriteString(L"090004:later\r\n"), CFileException);
    EXPECT_THROW(m_log.Flush(), CFileException);
    EXPECT_EQ(TempDir::read(moved), after + win32::WideToUtf16le(L"090004:later\r\n"));
}

// A set that did not change since the last whole masking leaves the file as it is: every line
// written since was masked with that set by the writer.
TEST_F(JobLogMasking, TheFileIsMaskedAgainOnlyWhenTheSetHasGrown) {
    afx::AddJobSecret(L"Quarrington");
    m_log.WriteString(L"Mustermann\r\n");
    std::string copy;
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(win32::Utf16leToWide(copy), L"Mustermann\r\n");
    afx::AddJobSecret(L"Mustermann");
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(win32::Utf16leToWide(copy), L"**********\r\n");
    // Written past the writer: the set has not grown, so the file is read as it stands.
    m_log.Flush();
    std::ofstream(Path(), std::ios::app | std::ios::binary) << win32::WideToUtf16le(L"Mustermann");
    ASSERT_TRUE(m_log.MaskWholeLog(&copy));
    EXPECT_EQ(win32::Utf16leToWide(copy), L"**********\r\nMustermann");
}

// The key calculation with its lines written as single bytes, as a caller may ask: its raw
// writes carry the workshop computer's name, which spells the user's name that the back-end
// sent with the user's data; the writer masks it in the bytes, as it masks every line.
TEST_F(JobLogMasking, TheKeyCalculationsRawWritesAreMaskedByTheWriter) {
    Workshop shop;
    LoopbackBackend backend;
    backend.Configure(shop);
    backend.server().SetUserData(backend::UserRecord{"U4711", "Mustermann", "Erika", "+49 711 0000", "", ""});
    win32::SetComputerNameForTesting(L"MUSTERMANN-PC");
    CString folder = Workshop::Wide(shop.root() / "Veld").c_str();
    CString ini = Workshop::Wide(shop.programIni()).c_str();
    ConfigZKBData record;
    record.m_strFIN = L"WDB62812345678901";
    record.m_strECUName = L"MCM21T";
    record.m_strSeed = L"1A2B";
    ASSERT_EQ(PlinthCreateDLL(&folder, &ini, &m_log, 0, 1, 1, 0, 1), 1);
    EXPECT_EQ(PlinthCreateXMLData_KeyCalculation(&record), 1);
    EXPECT_EQ(PlinthSendXMLData_KeyCalculation_ToDBL(&record), 1);
    PlinthDestroyDLL();
    win32::SetComputerNameForTesting({});
    m_log.Flush();
    // Its lines since the user's data are masked as they are written; the earlier ones, when
    // the whole log is.
    const std::string written = TempDir::read(Path());
    const std::size_t keyRequest = written.find("KeyCalculation</businesscase> <sourceSystem>");
    ASSERT_NE(keyRequest, std::string::npos) << written;
    EXPECT_EQ(written.find("MUSTERMANN", keyRequest), std::string::npos) << written;
    EXPECT_NE(written.find("**********-PC", keyRequest), std::string::npos) << written;
    std::string bytes;
    ASSERT_TRUE(m_log.MaskWholeLog(&bytes));
    EXPECT_NE(bytes.find("U4711"), std::string::npos);
    EXPECT_FALSE(SpellsAnywhere(bytes, L"mustermann")) << bytes;
    EXPECT_EQ(bytes.size(), written.size());
}

}  // namespace
