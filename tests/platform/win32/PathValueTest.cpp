#include <gtest/gtest.h>

#include <string>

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

}  // namespace
