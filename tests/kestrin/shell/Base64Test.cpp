#include "kestrin/shell/Base64.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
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
    // As the document's writer hands over what it wrote into the file (nothing where it cannot
    // read it back).
    CString* EncodeFile(const std::filesystem::path& file) {
        std::optional<std::string> written;
        if (std::filesystem::exists(file)) written = TempDir::read(file);
        return EncodeWritten(file, written);
    }

    CString* EncodeWritten(const std::filesystem::path& file, const std::optional<std::string>& written) {
        m_path = Wide(file);
        m_companion = m_path + L".b64";
        return theApp.EncodeFileBase64(written, &m_path, &m_companion);
    }

    CString m_path;
    CString m_companion;
};

// The emission document's copy: ASCII, every character beyond it a reference (Windows-1252
// could not hold the omega), no byte-order mark.
TEST_F(FileBase64Test, TheCopyIsTheDocumentInAsciiWithoutByteOrderMark) {
    const std::string utf16 = win32::WideToUtf16le(L"\uFEFF<a x=\"\u00e4\">\nGr\u00fc\u00dfe \u03a9\n</a>\n");
    m_dir.write("doc.xml", utf16);
    m_dir.write("doc.xml.b64", "stale copy of an earlier job");

    std::unique_ptr<CString> copy(EncodeFile(m_dir / "doc.xml"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, CString(win32::AnsiToWide(Encode("<a x=\"&#228;\">\nGr&#252;&#223;e &#937;\n</a>\n"))));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "doc.xml.b64"));   // deleted, and none written
    EXPECT_EQ(m_companion, Wide(m_dir / "doc.xml.b64"));

    m_dir.write("mark.xml", "\xFF\xFE");
    copy.reset(EncodeFile(m_dir / "mark.xml"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, L"");
}

// A document whose markup holds a character beyond ASCII has no ASCII copy: none is made, and
// the log says so.
TEST_F(FileBase64Test, ADocumentWithoutAnAsciiCopyGivesNoCopyAndALogLine) {
    m_dir.write("doc.xml", win32::WideToUtf16le(L"\uFEFF<\u00e4>x</\u00e4>\n"));
    EXPECT_EQ(EncodeFile(m_dir / "doc.xml"), nullptr);
    EXPECT_NE(LogText().find(L"Die Datei '" + m_companion.str() + L"' konnte nicht erzeugt werden."), std::wstring::npos);
}

// The copy is of what the job wrote, not of what another program put at the path since.
TEST_F(FileBase64Test, TheCopyIsOfTheBytesWrittenNotOfTheFileAtThePathNow) {
    m_dir.write("doc.xml", win32::WideToUtf16le(L"\uFEFF<a>put in by another</a>\n"));
    std::unique_ptr<CString> copy(EncodeWritten(m_dir / "doc.xml", win32::WideToUtf16le(L"\uFEFF<a>written</a>\n")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, CString(win32::AnsiToWide(Encode("<a>written</a>\n"))));
}

TEST_F(FileBase64Test, AFileThatCannotBeOpenedGivesNoCopyAndALogLine) {
    EXPECT_EQ(EncodeFile(m_dir / "missing.log"), nullptr);
    EXPECT_NE(LogText().find(L"Die Datei '" + m_path.str() + L"' konnte nicht erzeugt werden."), std::wstring::npos);
}

}  // namespace
