#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "tavlo/Tavlo.h"
#include "textlib/Glossik.h"
#include "win32/FileName.h"

namespace {

class TavloThesaurus : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("Kestrin.thes", "54886\tFehler beim Downloaden der Parameter\n");
        const std::wstring ini = win32::WidePath(m_dir.write("Kestrin.ini", "[FILES]\r\n"));
        m_handle = glossik::InitThesaur(ini.c_str());
        ASSERT_NE(m_handle, 0);
    }
    TempDir m_dir;
    int m_handle = 0;
};

}  // namespace

TEST_F(TavloThesaurus, GetThesaurusStringReachesTheThesaurus) {
    std::vector<wchar_t> buffer(glossik::kTextBufferChars, L'#');
    EXPECT_EQ(GetThesaurusString(m_handle, buffer.data(), 54886), buffer.data());
    EXPECT_STREQ(buffer.data(), L"Fehler beim Downloaden der Parameter");
    EXPECT_EQ(GetThesaurusString(m_handle, buffer.data(), 1), buffer.data());
    EXPECT_STREQ(buffer.data(), L"[Text 1]");
}

TEST_F(TavloThesaurus, FormatToC1WReachesTheThesaurus) {
    std::vector<wchar_t> ours(glossik::kTextBufferChars, L'\0');
    std::vector<wchar_t> theirs(glossik::kTextBufferChars, L'\0');
    ours[0] = theirs[0] = L'X';
    EXPECT_EQ(FormatToC1W(m_handle, ours.data()), ours.data());
    glossik::FormatToC1W(m_handle, theirs.data());
    EXPECT_STREQ(ours.data(), theirs.data());
    EXPECT_EQ(std::wstring(ours.data()).substr(glossik::kLabelColumn), L": ");
}

// The two exports carry their plain names.
TEST(TavloExports, PlainNamesAreExported) {
    void* library = dlopen("libTavlo.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "GetThesaurusString"), nullptr);
    EXPECT_NE(dlsym(library, "FormatToC1W"), nullptr);
    dlclose(library);
}
