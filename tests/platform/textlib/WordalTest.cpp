/*
 * Tests the Wordal interface in three areas: thesaurus lookups that work only between WordalCreate
 * and WordalDestroy, counting and filling numbered "%N%" placeholders in fixed-size buffers, and
 * building a flash path from an ini setting. The fixture writes a one-line thesaurus and the given
 * ini into a temporary folder before calling WordalCreate, and TearDown calls WordalDestroy after
 * every fixture test. The placeholder tests need no setup. Buffers have exactly the callers'
 * sizes, kWordalBufferChars and kWordalPathChars, so any write past them lands outside the
 * allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "TextlibFixture.h"
#include "textlib/Wordal.h"
#include "win32/FileName.h"

namespace {

constexpr std::size_t kWordalBuffer = static_cast<std::size_t>(kWordalBufferChars);

class WordalTest : public ::testing::Test {
protected:
    // This also runs after tests that have already called WordalDestroy themselves.
    void TearDown() override { WordalDestroy(); }

    // The ini name is given relative, so WordalCreate must resolve it against the folder argument.
    // A second Create in one test rewrites both files and creates again without destroying first.
    void Create(const std::string& ini) {
        m_folder.WriteThesaurus("66193\tDer %1% konnte nicht initialisiert werden.\n");
        m_folder.WriteIni(ini);
        const CString folder(m_folder.Folder());
        const CString iniName(L"Kestrin.ini");   // relative: counts from the program folder
        ASSERT_EQ(WordalCreate(&folder, &iniName, 0), 1);
    }

    // A buffer of exactly the size the callers pass, so that the sanitizer sees any write beyond.
    static std::unique_ptr<wchar_t[]> Buffer(const std::wstring& text) {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[kWordalBuffer]);
        std::wcscpy(buffer.get(), text.c_str());
        return buffer;
    }

    // Because of the '#' fill, an empty result shows that the call wrote a terminating zero even
    // when it failed.
    static std::wstring FlashPath(const wchar_t* fin, int* result = nullptr) {
        std::vector<wchar_t> buffer(kWordalPathChars, L'#');
        const CString text(fin);
        const int ok = WordalGetFlashPath(&text, buffer.data());
        if (result) *result = ok;
        return std::wstring(buffer.data());
    }

    TextlibFolder m_folder;
};

// What the message formatter does with a text: fill %1% .. %count% in turn.
std::wstring Fill(const std::wstring& message, const std::vector<std::wstring>& arguments) {
    const CString text(message);
    // Starting at -1 makes a call that never sets the count visible.
    int count = -1;
    EXPECT_EQ(WordalGetTokenCount(&text, &count), 1);
    auto buffer = std::make_unique<wchar_t[]>(kWordalBuffer);
    std::wcscpy(buffer.get(), message.c_str());
    // The loop stops at the smaller of the placeholder count and the number of arguments. With one
    // argument, "%1%, %2% und %3%" keeps %2% and %3% as they are.
    for (int i = 1; i <= count && static_cast<std::size_t>(i) <= arguments.size(); ++i) {
        // For i = 2 the format gives "%2%": each "%%" is a literal percent sign around the number.
        const CString placeholder = FormatText(L"%%%d%%", i);
        WordalModifyText(buffer.get(), arguments[static_cast<std::size_t>(i - 1)].c_str(), &placeholder);
    }
    return buffer.get();
}

}  // namespace

TEST_F(WordalTest, ThesaurusTextsOnceCreated) {
    auto buffer = Buffer(L"");
    // Even when the lookup fails and returns 0, it writes "[Text N]" into the buffer, so the
    // caller still has a text to show.
    EXPECT_EQ(WordalGetThesaurusString(66193, buffer.get()), 0);   // not created yet
    EXPECT_STREQ(buffer.get(), L"[Text 66193]");

    Create("[FILES]\r\n");
    EXPECT_EQ(WordalGetThesaurusString(66193, buffer.get()), 1);
    EXPECT_STREQ(buffer.get(), L"Der %1% konnte nicht initialisiert werden.");
    EXPECT_EQ(WordalGetThesaurusString(4711, buffer.get()), 0);
    EXPECT_STREQ(buffer.get(), L"[Text 4711]");

    WordalDestroy();
    EXPECT_EQ(WordalGetThesaurusString(66193, buffer.get()), 0);
    EXPECT_STREQ(buffer.get(), L"[Text 66193]");
}

TEST_F(WordalTest, CreateFailsWithoutThesaurus) {
    m_folder.WriteIni("[FILES]\r\n");
    const CString folder(m_folder.Folder());
    const CString ini(L"Kestrin.ini");
    EXPECT_EQ(WordalCreate(&folder, &ini, 0), 0);
    EXPECT_EQ(WordalCreate(nullptr, &ini, 0), 0);
    EXPECT_EQ(WordalCreate(&folder, nullptr, 0), 0);
}

TEST(WordalPlaceholders, TokenCountIsTheHighestPlaceholder) {
    struct Case {
        const wchar_t* text;
        int count;
    };
    // The count is the highest placeholder number, not the number of placeholders. So "nur %3%"
    // gives 3, and a repeated %1% counts once. Only the numbers 1 to 99 between single percent
    // signs count: "%0%", "%100%", printf formats and a lone "100%" give 0.
    const Case cases[] = {
        {L"", 0},
        {L"Ohne Platzhalter.", 0},
        {L"Version DORVEX: %1%; Datum: %2%", 2},
        {L"%2% vor %1%", 2},
        {L"nur %3%", 3},
        {L"%1%%2%", 2},
        {L"%1% [%2%] und nochmal %1%", 2},
        {L"Status: 0x%02X %d%%", 0},
        {L"100%", 0},
        {L"%0%", 0},
        {L"%99%", 99},
        {L"%100% und %12345678901234567890%", 0},
    };
    for (const Case& c : cases) {
        const CString text(c.text);
        int count = -1;
        EXPECT_EQ(WordalGetTokenCount(&text, &count), 1);
        EXPECT_EQ(count, c.count) << testing::PrintToString(std::wstring(c.text));
    }
    int count = 0;
    EXPECT_EQ(WordalGetTokenCount(nullptr, &count), 0);
}

TEST(WordalPlaceholders, NumberedNotPositional) {
    EXPECT_EQ(Fill(L"%2% vor %1%", {L"A", L"B"}), L"B vor A");
    EXPECT_EQ(Fill(L"Version DORVEX: %1%; Datum: %2%", {L"5.2", L"2010-01-01"}), L"Version DORVEX: 5.2; Datum: 2010-01-01");
    EXPECT_EQ(Fill(L"%1%-%1%", {L"x"}), L"x-x");                        // every occurrence

    // The replacement contains the placeholder itself. The result shows that each match is
    // replaced once and the inserted text is not scanned again.
    auto buffer = std::make_unique<wchar_t[]>(kWordalBuffer);   // one pass: a replacement is not searched again
    std::wcscpy(buffer.get(), L"%1%-%1%");
    const CString placeholder(L"%1%");
    WordalModifyText(buffer.get(), L"%1%%1%", &placeholder);
    EXPECT_STREQ(buffer.get(), L"%1%%1%-%1%%1%");
}

TEST(WordalPlaceholders, MorePlaceholdersThanReplacements) {
    EXPECT_EQ(Fill(L"%1%, %2% und %3%", {L"A"}), L"A, %2% und %3%");
    EXPECT_EQ(Fill(L"Nur %1%.", {L"A", L"B", L"C"}), L"Nur A.");
}

TEST(WordalPlaceholders, ModifyTextStaysInsideTheBuffer) {
    // A text one replacement short of the limit: the result is cut to the buffer's last character.
    std::wstring text(kWordalBuffer - 10, L't');
    text += L"%1%";
    auto buffer = std::make_unique<wchar_t[]>(kWordalBuffer);   // exactly the callers' size
    std::wcscpy(buffer.get(), text.c_str());
    const CString placeholder(L"%1%");
    const std::wstring replacement(100, L'R');
    EXPECT_EQ(WordalModifyText(buffer.get(), replacement.c_str(), &placeholder), 1);
    EXPECT_EQ(std::wcslen(buffer.get()), kWordalBuffer - 1);
    EXPECT_EQ(buffer[kWordalBuffer - 2], L'R');
    EXPECT_EQ(buffer[kWordalBuffer - 11], L't');

    // A buffer filled to its end without a terminating zero is read no further than its end.
    std::wmemset(buffer.get(), L'%', kWordalBuffer);
    const CString pair(L"%%");
    // Every "%%" pair in the unterminated buffer is replaced with nothing, so nothing is left.
    EXPECT_EQ(WordalModifyText(buffer.get(), L"", &pair), 1);
    EXPECT_STREQ(buffer.get(), L"");

    std::wcscpy(buffer.get(), L"%1%");
    EXPECT_EQ(WordalModifyText(buffer.get(), nullptr, &placeholder), 1);   // a missing replacement is empty
    EXPECT_STREQ(buffer.get(), L"");
    const CString empty;
    // An empty placeholder, or a null buffer on the next line, makes the call fail with 0.
    EXPECT_EQ(WordalModifyText(buffer.get(), L"x", &empty), 0);
    EXPECT_EQ(WordalModifyText(nullptr, L"x", &placeholder), 0);
}

TEST_F(WordalTest, FlashPathIsTheFinFolderUnderTheRoot) {
    // FlashRoot is read relative to the program folder, and its backslashes come back as '/'. The
    // flash path is that root followed by the FIN.
    Create("[FILES]\r\n[Online]\r\nFlashRoot=online\\daten\\\r\n");
    const std::wstring root = m_folder.Folder() + L"/online/daten/";
    int ok = 0;
    EXPECT_EQ(FlashPath(L"WDB9066351S123456", &ok), root + L"WDB9066351S123456");
    EXPECT_EQ(ok, 1);

    // A FIN that is empty, is a dot name, contains a separator of either kind, or contains ".."
    // anywhere (even as in "WDB..1") gives an empty path and 0.
    for (const wchar_t* fin : {L"", L".", L"..", L"../WDB", L"WDB/../..", L"a/b", L"a\\b", L"/etc", L"WDB..1"}) {
        EXPECT_EQ(FlashPath(fin, &ok), L"") << testing::PrintToString(std::wstring(fin));
        EXPECT_EQ(ok, 0) << testing::PrintToString(std::wstring(fin));
    }
    std::vector<wchar_t> buffer(kWordalPathChars, L'#');
    EXPECT_EQ(WordalGetFlashPath(nullptr, buffer.data()), 0);
}

TEST_F(WordalTest, FlashPathNeedsRootAndRoom) {
    Create("[FILES]\r\n");
    int ok = 1;
    EXPECT_EQ(FlashPath(L"WDB1", &ok), L"");
    EXPECT_EQ(ok, 0);

    // Call kWordalPathChars P. The root "/" plus P - 7 'r's, followed by "/WDB1", is 1 + (P - 7) +
    // 5 = P - 1 characters, which just fits with its zero. One more FIN character makes P, and the
    // call fails.
    Create("[Online]\r\nFlashRoot=/" + std::string(static_cast<std::size_t>(kWordalPathChars) - 7, 'r') + "\r\n");
    EXPECT_EQ(FlashPath(L"WDB1", &ok), L"/" + std::wstring(kWordalPathChars - 7, L'r') + L"/WDB1");   // 1023 characters
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(FlashPath(L"WDB12", &ok), L"");                                                     // 1024: no room
    EXPECT_EQ(ok, 0);

    // After WordalDestroy there is no root, so even a FIN that fit before fails.
    WordalDestroy();
    EXPECT_EQ(FlashPath(L"WDB1", &ok), L"");
    EXPECT_EQ(ok, 0);
}
