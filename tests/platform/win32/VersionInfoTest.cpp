/*
 * Checks version queries against the running program's own version block: FileVersion gives four
 * numbers ending in zero, three other string keys give non-empty values, and LegalCopyright is
 * refused.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "win32/CodePage.h"
#include "win32/VersionInfo.h"

TEST(VersionInfo, AnswersTheKeysOfTheVersionBlock) {
    std::wstring value;
    ASSERT_TRUE(win32::QueryProgramVersionValue(L"\\StringFileInfo\\040904b0\\FileVersion", value));
    EXPECT_TRUE(std::regex_match(win32::WideToUtf8(value), std::regex(R"(\d+\.\d+\.\d+\.0)"))) << value;
    for (const wchar_t* key : {L"CompanyName", L"ProductName", L"ProductVersion"}) {
        value.clear();
        EXPECT_TRUE(win32::QueryProgramVersionValue(std::wstring(L"\\StringFileInfo\\040904b0\\") + key, value)) << key;
        EXPECT_FALSE(value.empty()) << key;
    }
    EXPECT_FALSE(win32::QueryProgramVersionValue(L"\\StringFileInfo\\040904b0\\LegalCopyright", value));
    // A bare key without the leading StringFileInfo block path is refused, even though the full
    // FileVersion path succeeds above.
    EXPECT_FALSE(win32::QueryProgramVersionValue(L"FileVersion", value));
}
