#include "kestrin/shell/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JobFixture.h"

namespace {

std::string Encode(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

TEST(Base64Test, MatchesTheStandardVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},   // the last two characters of the alphabet
        {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [input, expected] : vectors) EXPECT_EQ(Encode(input), expected) << input;
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
    EXPECT_EQ(std::string(g_Base64Alphabet),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

class FileBase64Test : public JobFixture {
protected:
    CString* EncodeFile(const std::filesystem::path& file) {
        m_path = Wide(file);
        m_companion = m_path + L".b64";
        return theApp.EncodeFileBase64(&m_path, &m_companion);
    }

    CString m_path;
    CString m_companion;
};

TEST_F(FileBase64Test, TheCopyIsTheAnsiTextOfTheUtf16FileWithoutByteOrderMarks) {
    // "Grüße\r\n", a mark at the start of a line, "Zeile Ω\r\n" (Ω has no ANSI character).
    const std::string utf16 = win32::WideToUtf16le(L"\uFEFFGr\u00fc\u00dfe\r\n\uFEFFZeile \u03a9\r\n");
    m_dir.write("job.log", utf16);
    m_dir.write("job.log.b64", "stale copy of an earlier job");

    std::unique_ptr<CString> copy(EncodeFile(m_dir / "job.log"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, L"R3L832UNClplaWxlID8NCg==");   // base64 of "Grüße\r\nZeile ?\r\n" in Windows-1252
    EXPECT_FALSE(std::filesystem::exists(m_dir / "job.log.b64"));   // deleted, and none written
    EXPECT_EQ(m_companion, Wide(m_dir / "job.log.b64"));

    m_dir.write("mark.log", "\xFF\xFE");
    copy.reset(EncodeFile(m_dir / "mark.log"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, L"");
}

TEST_F(FileBase64Test, AFileThatCannotBeOpenedGivesNoCopyAndALogLine) {
    EXPECT_EQ(EncodeFile(m_dir / "missing.log"), nullptr);
    EXPECT_NE(LogText().find(L"Die Datei '" + m_path.str() + L"' konnte nicht erzeugt werden."), std::wstring::npos);
}

}  // namespace
