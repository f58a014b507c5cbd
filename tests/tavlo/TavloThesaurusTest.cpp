/*
 * Checks that the Tavlo library's thesaurus exports pass their calls through to the textlib
 * thesaurus, and that its exports are found under plain names. The fixture writes a one-entry
 * thesaurus file and an ini file into a temporary directory and opens a thesaurus handle from the
 * ini. The tests then look up a known and an unknown text number and compare the label formatting
 * with textlib's own function. The last test checks with dlsym that each exported name leads to
 * the same address the test itself links against.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "tavlo/Tavlo.h"
#include "textlib/Glossik.h"
#include "win32/FileName.h"

namespace {

class TavloThesaurus : public ::testing::Test {
protected:
    // The thesaurus file is written before InitThesaur is called, so it is already there when the
    // handle is opened; a zero handle is a fatal failure in SetUp, so the test body does not run.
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
    // The buffer starts full of '#', so the string comparisons show that the text was written and
    // terminated, and not left over in the buffer.
    std::vector<wchar_t> buffer(glossik::kTextBufferChars, L'#');
    EXPECT_EQ(GetThesaurusString(m_handle, buffer.data(), 54886), buffer.data());
    EXPECT_STREQ(buffer.data(), L"Fehler beim Downloaden der Parameter");
    // Number 1 has no entry in the thesaurus file, so the placeholder "[Text 1]" is expected
    // instead of an empty or failed result.
    EXPECT_EQ(GetThesaurusString(m_handle, buffer.data(), 1), buffer.data());
    EXPECT_STREQ(buffer.data(), L"[Text 1]");
}

TEST_F(TavloThesaurus, FormatToC1WReachesTheThesaurus) {
    std::vector<wchar_t> ours(glossik::kTextBufferChars, L'\0');
    std::vector<wchar_t> theirs(glossik::kTextBufferChars, L'\0');
    // Both buffers start with the same "X", so the export and textlib's function format the same
    // input and their results must match exactly.
    ours[0] = theirs[0] = L'X';
    EXPECT_EQ(FormatToC1W(m_handle, ours.data()), ours.data());
    glossik::FormatToC1W(m_handle, theirs.data());
    EXPECT_STREQ(ours.data(), theirs.data());
    // Everything from column kLabelColumn onward must be exactly ": ", so the label is padded to
    // that column.
    EXPECT_EQ(std::wstring(ours.data()).substr(glossik::kLabelColumn), L": ");
}

// Every export of the library carries its plain name, and each name reaches its own function.
TEST(TavloExports, PlainNamesAreExported) {
    // RTLD_NOLOAD only returns a handle if the library is already loaded into the test process;
    // otherwise it returns null and the assertion stops the test.
    void* library = dlopen("libTavlo.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    const std::pair<const char*, void*> exports[] = {
        {"GetThesaurusString", reinterpret_cast<void*>(&GetThesaurusString)},
        {"FormatToC1W", reinterpret_cast<void*>(&FormatToC1W)},
        {"CreateCom", reinterpret_cast<void*>(&CreateCom)},
        {"COMGetDORVEXLibVersion", reinterpret_cast<void*>(&COMGetDORVEXLibVersion)},
        {"WriteLogFile", reinterpret_cast<void*>(&WriteLogFile)},
        {"OpenChannel", reinterpret_cast<void*>(&OpenChannel)},
        {"QZSachnummerlesen", reinterpret_cast<void*>(&QZSachnummerlesen)},
        {"FindData", reinterpret_cast<void*>(&FindData)},
        {"PrepareData", reinterpret_cast<void*>(&PrepareData)},
        {"Download", reinterpret_cast<void*>(&Download)},
        {"DownloadTest", reinterpret_cast<void*>(&DownloadTest)},
        {"EcuReset", reinterpret_cast<void*>(&EcuReset)},
        {"CheckIgnition", reinterpret_cast<void*>(&CheckIgnition)},
        {"CloseChannel", reinterpret_cast<void*>(&CloseChannel)},
        {"DeleteCom", reinterpret_cast<void*>(&DeleteCom)},
    };
    // dlsym finds only the unmangled name, and the address it returns must be the one the test
    // calls directly.
    for (const auto& [name, function] : exports) {
        EXPECT_EQ(dlsym(library, name), function) << name;
    }
    dlclose(library);
}
