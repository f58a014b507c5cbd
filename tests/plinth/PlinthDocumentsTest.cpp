// The four request documents as the back-end receives them, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PlinthFixture.h"

namespace {

using backend::RequestKind;

std::string Golden(const char* name) {
    const std::filesystem::path file = std::filesystem::path(KESTRIN_GOLDEN_DIR) / name;
    std::string text = TempDir::read(file);
    // The files end with a line break so that they read well; the documents do not.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class PlinthDocuments : public PlinthTest {};

TEST_F(PlinthDocuments, TheFourRequestsMatchTheirGoldenFiles) {
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    ASSERT_EQ(outcome.sent, 1);

    const auto received = m_backend.server().Received();
    ASSERT_EQ(received.size(), 4u);
    const struct {
        RequestKind kind;
        const char* golden;
    } expected[] = {
        {RequestKind::ReleaseInfo, "ReleaseInfo.xml"},
        {RequestKind::MaintenanceData, "MaintenanceData.xml"},
        {RequestKind::UserData, "UserData.xml"},
        {RequestKind::KeyCalculation, "KeyCalculation.xml"},
    };
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].kind, expected[i].kind) << i;
        EXPECT_EQ(received[i].text, Golden(expected[i].golden)) << expected[i].golden;
    }
}

TEST_F(PlinthDocuments, ValuesGoOutAsTextAndOnlyAsciiReachesTheServer) {
    KeyRecord record;
    record.variant() = L"MCM<21>&\u00C4\"x\"";
    record.fin() = L"</data><data id=\"key\">";
    ASSERT_EQ(FetchKey(record).sent, 1);

    const auto requests = m_backend.server().ReceivedOf(RequestKind::KeyCalculation);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_NE(request.find("<data type=\"string\" id=\"variante\">MCM&lt;21&gt;&amp;?&quot;x&quot;</data>"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("<data type=\"string\" id=\"fin\">&lt;/data&gt;&lt;data id=&quot;key&quot;&gt;</data>"),
              std::string::npos)
        << request;
    for (const unsigned char byte : request) EXPECT_LT(byte, 0x80) << request;
}

TEST_F(PlinthDocuments, TheMemoSendPrefixesGoAheadOfTheirRequests) {
    m_shop.SetVeldSetting(L"HARVEL", L"DBLMemosend", L"MEMO:");
    m_shop.SetVeldSetting(L"HARVEL", L"DBLMemosendPlinth", L"ZKB:");
    KeyRecord record;
    ASSERT_EQ(FetchKey(record).sent, 1);

    for (const auto& request : m_backend.server().Received()) {
        const char* prefix = request.kind == RequestKind::KeyCalculation ? "ZKB:<?xml" : "MEMO:<?xml";
        EXPECT_EQ(request.text.rfind(prefix, 0), 0u) << request.text.substr(0, 40);
    }
}

TEST_F(PlinthDocuments, ARequestIsLoggedInLinesOf232And231CharactersAndALastLine) {
    // A computer name of 75 characters makes the release request 463 bytes long.
    win32::SetComputerNameForTesting(std::wstring(75, L'H'));
    KeyRecord record;
    ASSERT_EQ(FetchKey(record).sent, 1);
    const std::string request = m_backend.server().ReceivedOf(RequestKind::ReleaseInfo).at(0);
    ASSERT_EQ(request.size(), 463u);

    const std::wstring stamp = L"092653:";
    const std::wstring text = win32::AnsiToWide(request);
    const std::wstring lines = stamp + text.substr(0, 232) + L"\r\n" + stamp + text.substr(232) + L"\r\n" + stamp +
                               L"\r\n" + stamp + L"~~~";
    EXPECT_NE(Log().find(lines), std::wstring::npos) << win32::WideToUtf8(Log());
}

}  // namespace
