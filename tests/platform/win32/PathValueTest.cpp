#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

struct PathCase {
    const wchar_t* value;
    const wchar_t* native;
    bool relative;
};

class PathValue : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathValue, BecomesNativeAndKeepsWhetherItIsRelative) {
    const PathCase& c = GetParam();
    EXPECT_EQ(win32::NormalizePathValue(c.value), c.native);
    EXPECT_EQ(win32::IsRelativePath(c.value), c.relative) << "as written";
    EXPECT_EQ(win32::IsRelativePath(win32::NormalizePathValue(c.value)), c.relative) << "in native form";
}

INSTANTIATE_TEST_SUITE_P(
    Values, PathValue,
    ::testing::Values(PathCase{L"", L"", true}, PathCase{L"..\\Data\\Cbf", L"../Data/Cbf", true},
                      PathCase{L".\\Log\\", L"./Log/", true}, PathCase{L"Temp", L"Temp", true},
                      PathCase{L"C:\\Programme\\Kestrin", L"/Programme/Kestrin", false},
                      PathCase{L"d:Kestrin", L"/Kestrin", false}, PathCase{L"C:", L"/", false},
                      PathCase{L"\\\\server\\share", L"//server/share", false},
                      PathCase{L"/opt/kestrin/Log", L"/opt/kestrin/Log", false}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// A folder whose name holds a Latin-1 byte is found by every spelling of it that a text can
// carry: the name as listed, the name handed through the code page (as the runtime gets it),
// and either in another case.
TEST(NameOnDisk, ALatinOneByteInAFolderNameIsFoundByItsCodePageSpelling) {
    const TempDir dir;
    const std::filesystem::path file = dir.write("Halle\xE4/Pr\xC3\xBC" "fstand.txt", "x");
    const std::wstring root = win32::WidePath(dir.path());
    const std::wstring listed = win32::WidePath(file);
    for (const std::wstring& spelling :
         {listed, win32::AnsiToWide(win32::WideToAnsi(listed)), root + L"/HALLE\u00C4/pr\u00FCfstand.txt"}) {
        SCOPED_TRACE(win32::WideToUtf8(spelling));
        EXPECT_EQ(win32::ResolveNoCase(win32::NativePath(spelling)), file);
    }
    EXPECT_TRUE(win32::MatchesWildcard(win32::WidePath(file.parent_path().filename()), L"HALLE\u00E4*"));
}

}  // namespace
