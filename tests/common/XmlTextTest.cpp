// The one way values are written into XML documents.
#include <gtest/gtest.h>

#include <string>

#include "common/XmlText.h"

namespace {

TEST(XmlDeclarationVersion, IsAVersionOfXml10OrElse10) {
    const struct {
        std::wstring value;
        std::wstring written;
    } cases[] = {
        {L"1.0", L"1.0"}, {L"1.1", L"1.1"}, {L"1.10", L"1.10"},
        // No other form is a version that every reader takes.
        {L"2.0", L"1.0"}, {L"01.0", L"1.0"}, {L"1.", L"1.0"}, {L"1", L"1.0"}, {L"1.0 ", L"1.0"}, {L"1.0\"?><x", L"1.0"},
        {L"", L"1.0"}, {L"ERROR", L"1.0"}, {L"1.\u0661", L"1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlDeclarationVersion(c.value), c.written) << testing::PrintToString(c.value);
}

}  // namespace
